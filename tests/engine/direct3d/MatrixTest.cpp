/*
 * Checks the engine's matrix helpers against hand-worked values in the row-vector convention,
 * where a point is multiplied as p * M and the translation sits in the fourth row. Garbage fills
 * every element first, so a builder that leaves one unwritten fails on that element's index.
 * Transform applies a matrix to a point with w = 1, and Elements reads the 16 floats in row-major
 * order starting at _11. The rotation tests pin down that the angle uses the single-precision
 * constant 6.28, so a full turn falls slightly short.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/direct3d/Matrix.h"

namespace {

struct Point {
  float x, y, z;
};

// p * M for a row vector with w = 1.
Point Transform(const D3DMATRIX& m, Point p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

const float* Elements(const D3DMATRIX& m) { return &m._11; }

void ExpectElements(const D3DMATRIX& m, const float (&expected)[16]) {
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(Elements(m)[i], expected[i]) << "element " << i;
}

D3DMATRIX Garbage() {
  D3DMATRIX m;
  float* e = &m._11;
  // 99 + i gives each element its own value, so a failure shows which element was left stale.
  for (int i = 0; i < 16; ++i) e[i] = 99.0f + i;
  return m;
}

TEST(MatrixTest, BuildersOverwriteEveryElement) {
  D3DMATRIX m = Garbage();
  MakeTranslationMatrix(&m, 3, -4, 5);
  ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 5, 1});
  m = Garbage();
  MakeScaleMatrix(&m, 2, 3, 0);
  // A zero z scale is kept as given: _33 becomes 0 while _44 stays 1.
  ExpectElements(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  m = Garbage();
  MakeRotationMatrix(&m, 0);
  ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(MatrixTest, OrthoMapsTheViewBoxOntoTheUnitSquare) {
  D3DMATRIX m = Garbage();
  D3DMATRIX* result = BuildOrthoMatrix(&m, 640, 480, -100, 100);
  EXPECT_EQ(result, &m);
  // Near -100 and far 100 give a z scale of 1 / 200 = 0.005 and an offset of 0.5, so z = -100 maps
  // to 0 and z = 100 maps to 1.
  ExpectElements(m, {2.0f / 640, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, 0.005f, 0, 0, 0, 0.5f, 1});
  D3DMATRIX made = Garbage();
  // An odd width is not rounded: 641 gives 2 / 641, so x = 320.5 maps exactly to 1.
  MakeOrthoMatrix(&made, 641, 480, -100, 100);
  EXPECT_FLOAT_EQ(made._11, 2.0f / 641);
  // Every drawn point (world z 0) lands at depth 0.5.
  const Point corner = Transform(made, {320.5f, -240, 0});
  EXPECT_FLOAT_EQ(corner.x, 1.0f);
  EXPECT_FLOAT_EQ(corner.y, -1.0f);
  EXPECT_FLOAT_EQ(corner.z, 0.5f);
}

// The angle is degrees times the single-precision 6.28 (not 2 pi) over 360,
// kept in double for the sine and cosine.
double Radians(float degrees) { return static_cast<double>(degrees) * static_cast<double>(6.28f) / 360.0; }

TEST(MatrixTest, RotationUsesTheConstant628) {
  const struct {
    float degrees;
    float radians;  // as a float, for reference
  } cases[] = {{90, 1.5700001f}, {360, 6.2800002f}, {45, 45 * 6.28f / 360}, {-30, -30 * 6.28f / 360}};
  for (const auto& c : cases) {
    D3DMATRIX m;
    MakeRotationMatrix(&m, c.degrees);
    EXPECT_FLOAT_EQ(static_cast<float>(Radians(c.degrees)), c.radians) << c.degrees;
    EXPECT_EQ(m._11, static_cast<float>(std::cos(Radians(c.degrees)))) << c.degrees;
    EXPECT_EQ(m._12, static_cast<float>(std::sin(Radians(c.degrees)))) << c.degrees;
    EXPECT_EQ(m._21, -static_cast<float>(std::sin(Radians(c.degrees)))) << c.degrees;
    EXPECT_EQ(m._22, static_cast<float>(std::cos(Radians(c.degrees)))) << c.degrees;
    EXPECT_EQ(m._33, 1.0f);
    EXPECT_EQ(m._44, 1.0f);
  }
  // Every tenth of a degree over two turns either way: sine and cosine of the
  // unrounded angle, to the last bit (most differ when it is rounded first).
  int differing = 0;
  for (int tenths = -3600; tenths <= 3600; ++tenths) {
    const float degrees = tenths / 10.0f;
    D3DMATRIX m;
    MakeRotationMatrix(&m, degrees);
    differing += m._11 != static_cast<float>(std::cos(Radians(degrees)));
    differing += m._12 != static_cast<float>(std::sin(Radians(degrees)));
  }
  // 7201 angles from -360 to 360 degrees, with two elements checked for each.
  EXPECT_EQ(differing, 0) << "of 14402 values";
  D3DMATRIX quarter;
  MakeRotationMatrix(&quarter, 90);
  // 90 degrees becomes 1.5700001 radians, about 0.000796 short of a quarter turn, and the cosine
  // comes out close to that gap.
  EXPECT_NEAR(quarter._11, 0.000796f, 0.000001f);  // not 0
  D3DMATRIX full;
  MakeRotationMatrix(&full, 360);
  // 360 degrees gives 6.2800002 radians, about 0.0031852 short of 2 pi; atan2 of the negated sine
  // turns that shortfall back into degrees, about 0.1825.
  const float shortBy = std::atan2(-full._12, full._11) * 180.0f / 3.14159265f;
  EXPECT_NEAR(shortBy, 0.1825f, 0.0005f);
}

TEST(MatrixTest, RotationTurnsXTowardY) {
  D3DMATRIX m;
  MakeRotationMatrix(&m, 90);
  const Point p = Transform(m, {1, 0, 0});
  EXPECT_NEAR(p.x, 0.0f, 0.001f);
  EXPECT_NEAR(p.y, 1.0f, 0.001f);
}

TEST(MatrixTest, ProductTransformsByTheLeftFactorFirst) {
  D3DMATRIX t, s;
  MakeTranslationMatrix(&t, 10, 20, 0);
  MakeScaleMatrix(&s, 2, 3, 1);
  const Point a = Transform(MultiplyMatrices(t, s), {1, 1, 0});
  EXPECT_FLOAT_EQ(a.x, 22);  // (1 + 10) * 2
  EXPECT_FLOAT_EQ(a.y, 63);  // (1 + 20) * 3
  const Point b = Transform(MultiplyMatrices(s, t), {1, 1, 0});
  // Here the scale comes first and the translation second: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23.
  EXPECT_FLOAT_EQ(b.x, 12);
  EXPECT_FLOAT_EQ(b.y, 23);
  // A general product element by element.
  D3DMATRIX x, y;
  float* ex = &x._11;
  float* ey = &y._11;
  for (int i = 0; i < 16; ++i) {
    ex[i] = static_cast<float>(i + 1);
    ey[i] = static_cast<float>(16 - i);
  }
  const D3DMATRIX z = MultiplyMatrices(x, y);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      // Reference product: element (r, c) is row r of x dotted with column c of y.
      for (int k = 0; k < 4; ++k) sum += ex[4 * r + k] * ey[4 * k + c];
      EXPECT_FLOAT_EQ(Elements(z)[4 * r + c], sum);
    }
}

}  // namespace
