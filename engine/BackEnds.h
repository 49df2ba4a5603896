// Internal: how the factories reach each back end's classes.
#pragma once

class TarnWindow;
class TarnGraphic;

TarnWindow* NewWindowGL(bool depthBuffer);
TarnGraphic* NewPictureGL();
TarnWindow* NewWindowDX(bool depthBuffer);
TarnGraphic* NewPictureDX();
