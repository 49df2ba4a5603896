/*
 * Builds 4 x 4 Direct3D matrices for the row-vector convention and multiplies them. Each builder
 * first zero-fills its target through Clear, then sets only the elements it needs. MakeOrthoMatrix
 * builds into a local matrix through BuildOrthoMatrix and copies the result out. MultiplyMatrices
 * copies both operands into float arrays, forms the product there and copies it back.
 */
#include "engine/direct3d/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

void Clear(D3DMATRIX* m) { std::memset(m, 0, sizeof *m); }

}  // namespace

D3DMATRIX* BuildOrthoMatrix(D3DMATRIX* out, float width, float height, float zNear, float zFar) {
  Clear(out);
  out->_11 = 2.0f / width;
  out->_22 = 2.0f / height;
  // Maps zNear to 0 and zFar to 1: zNear -100 and zFar 100 give _33 = 0.005 and _43 = 0.5, so z =
  // -100 gives 0.
  out->_33 = 1.0f / (zFar - zNear);
  out->_43 = -zNear * out->_33;
  out->_44 = 1.0f;
  return out;
}

void MakeOrthoMatrix(D3DMATRIX* m, float width, float height, float zNear, float zFar) {
  D3DMATRIX built;
  *m = *BuildOrthoMatrix(&built, width, height, zNear, zFar);
}

void MakeTranslationMatrix(D3DMATRIX* m, float x, float y, float z) {
  Clear(m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
  m->_41 = x;
  m->_42 = y;
  m->_43 = z;
}

void MakeScaleMatrix(D3DMATRIX* m, float x, float y, float z) {
  Clear(m);
  m->_11 = x;
  m->_22 = y;
  m->_33 = z;
  m->_44 = 1.0f;
}

void MakeRotationMatrix(D3DMATRIX* m, float degrees) {
  // 6.28 rather than 2 pi, as a single-precision constant, multiplied first;
  // the angle stays in double: rounding it to float first moves most results.
  const double radians = static_cast<double>(degrees) * static_cast<double>(6.28f) / 360.0;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  Clear(m);
  m->_11 = c;
  m->_12 = s;
  m->_21 = -s;
  m->_22 = c;
  m->_33 = m->_44 = 1.0f;
}

D3DMATRIX MultiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b) {
  static_assert(sizeof(D3DMATRIX) == 16 * sizeof(float), "sixteen floats, row-major");
  float x[16], y[16], z[16];
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      z[4 * r + c] = x[4 * r] * y[c] + x[4 * r + 1] * y[4 + c] + x[4 * r + 2] * y[8 + c] + x[4 * r + 3] * y[12 + c];
  D3DMATRIX product;
  std::memcpy(&product, z, sizeof z);
  return product;
}
