// Drives the simulated platform under the game's rules: the mouse, the keys
// and the left button the game polls, and the four sounds it plays and waits
// for. The window and pictures are the recording doubles.
#pragma once

namespace GameDrive {

// Makes the input layer's window and the game's four sounds, each loaded with
// a short sample; none is playing afterwards.
void SetUp();
void TearDown();

void SetMouseX(int x);  // client x of the game's window
void SetKey(int key, bool down);  // a TarnKey
// The key is held now and let go after the program has polled it this often.
void ReleaseKeyAfterPolls(int key, int polls);
void SetLeftButton(bool down);
// Plays every sound to its end, as the output would.
void FinishAllSounds();

}  // namespace GameDrive
