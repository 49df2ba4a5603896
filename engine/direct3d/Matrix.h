// The 4 x 4 matrix builders of the Direct3D back end. Row-vector convention:
// p' = p * M, so in A * B a point goes through A first and a translation sits
// in row 4. Each builder overwrites all sixteen elements.
#pragma once

#include "platform/DirectX.h"

// Left-handed orthographic projection of a width x height box centred on the
// origin; z from zNear to zFar maps onto 0..1.
D3DMATRIX* BuildOrthoMatrix(D3DMATRIX* out, float width, float height, float zNear, float zFar);
void MakeOrthoMatrix(D3DMATRIX* m, float width, float height, float zNear, float zFar);
void MakeTranslationMatrix(D3DMATRIX* m, float x, float y, float z);
void MakeScaleMatrix(D3DMATRIX* m, float x, float y, float z);
// Counter-clockwise on the screen (world y grows upward). The angle is taken
// as degrees * 6.28 / 360, so a full turn falls about 0.18 degrees short.
void MakeRotationMatrix(D3DMATRIX* m, float degrees);
// a * b.
D3DMATRIX MultiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b);
