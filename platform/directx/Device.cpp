// IDirect3DDevice7: states, transforms, clipping and primitive assembly in
// front of the rasteriser.
#include "platform/directx/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/directx/Controls.h"
#include "platform/directx/Rasteriser.h"

namespace directx {
namespace {

// Zeroed by value-initialisation, then the diagonal is set to 1.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// A vertex in clip space with its attributes.
struct ClipVertex {
  // Clip-space position before division by w, kept in double precision through clipping.
  double p[4];  // x, y, z, w
  float r, g, b, a;
  double s, t;
};

// Linear interpolation of every attribute: f = 0 gives a and f = 1 gives b. Clipping calls it with
// f = da / (da − db), which lies in [0, 1] because da and db have opposite signs.
ClipVertex Mix(const ClipVertex& a, const ClipVertex& b, double f) {
  ClipVertex v;
  for (int i = 0; i < 4; ++i) v.p[i] = a.p[i] + (b.p[i] - a.p[i]) * f;
  v.r = static_cast<float>(a.r + (b.r - a.r) * f);
  v.g = static_cast<float>(a.g + (b.g - a.g) * f);
  v.b = static_cast<float>(a.b + (b.b - a.b) * f);
  v.a = static_cast<float>(a.a + (b.a - a.a) * f);
  v.s = a.s + (b.s - a.s) * f;
  v.t = a.t + (b.t - a.t) * f;
  return v;
}

// Far outside the viewport the rasteriser's fixed point would run out, so
// geometry is always cut at a guard band; the depth planes only while
// clipping is on.
constexpr double kGuard = 16.0;
// Four guard-band sides, plus near (z ≥ 0) and far (z ≤ w).
constexpr int kPlanes = 6;

// Non-negative means inside. For example, with w = 1 and x = 20, plane 1 gives 16 − 20 = −4, which
// is outside. Planes 4 and 5 are the depth range 0 ≤ z ≤ w.
double PlaneDistance(const ClipVertex& v, int plane) {
  const double* p = v.p;
  switch (plane) {
    case 0: return kGuard * p[3] + p[0];
    case 1: return kGuard * p[3] - p[0];
    case 2: return kGuard * p[3] + p[1];
    case 3: return kGuard * p[3] - p[1];
    case 4: return p[2];
    default: return p[3] - p[2];
  }
}

struct Polygon {
  // Room for the three corners plus two more for each plane.
  ClipVertex v[3 + kPlanes * 2];
  int n = 0;
};

// Clips the polygon against planes 0 to planes − 1 in turn. For each edge a→b (the last wraps to
// the first), it keeps a when a is inside, and adds the crossing point when a and b lie on
// different sides. It stops once fewer than three vertices remain, because nothing is left to
// draw.
void ClipPolygon(Polygon& poly, int planes) {
  for (int plane = 0; plane < planes; ++plane) {
    Polygon out;
    for (int i = 0; i < poly.n; ++i) {
      const ClipVertex& a = poly.v[i];
      const ClipVertex& b = poly.v[(i + 1) % poly.n];
      double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) out.v[out.n++] = a;
      // For example, da = 2 and db = −6 give f = 2 / 8 = 0.25, a quarter of the way from a to b.
      if ((da >= 0) != (db >= 0)) out.v[out.n++] = Mix(a, b, da / (da - db));
    }
    // Copies the whole vertex array; out becomes the next plane's input.
    poly = out;
    // poly.n below 3 is the caller's sign to draw nothing.
    if (poly.n < 3) return;
  }
}

// True when the vertex lies within every active plane and has w > 0, so that the whole triangle
// can skip clipping.
bool Inside(const ClipVertex& v, int planes) {
  // Each plane named by a constant, so that PlaneDistance's switch folds away,
  // and all of them tested without a branch a plane: every test is made, then
  // the results are combined bit by bit.
  const bool in0 = PlaneDistance(v, 0) >= 0, in1 = PlaneDistance(v, 1) >= 0, in2 = PlaneDistance(v, 2) >= 0,
             in3 = PlaneDistance(v, 3) >= 0;
  bool in = in0 & in1 & in2 & in3;
  if (planes > 4) {
    const bool in4 = PlaneDistance(v, 4) >= 0, in5 = PlaneDistance(v, 5) >= 0;
    in = in & in4 & in5;
  }
  // A vertex with w = 0 and x = y = z = 0 passes every plane at distance 0, but cannot be divided
  // by w, so it is refused here.
  return in && v.p[3] > 0;
}

// A vertex with a position that is not a number (or infinite) draws nothing.
bool Finite(const ClipVertex& v) {
  // x − x is 0 for a finite x and NaN otherwise, and a NaN carries through the sum.
  double zero = (v.p[0] - v.p[0]) + (v.p[1] - v.p[1]) + (v.p[2] - v.p[2]) + (v.p[3] - v.p[3]) + (v.s - v.s) +
                (v.t - v.t);
  // A NaN compares unequal to everything, so any NaN or infinite term makes this false.
  return zero == 0;
}

// Any value other than clamp or mirror, border included, wraps.
Address AddressOf(DWORD v) {
  switch (v) {
    case D3DTADDRESS_CLAMP: return Address::Clamp;
    case D3DTADDRESS_MIRROR: return Address::Mirror;
    default: return Address::Wrap;
  }
}

// Reduces a stage's operation to what the rasteriser can do. The low four bits of an argument
// select its source. Any operation other than disable or select is judged only by its arguments:
// both textures give Texture, neither gives Diffuse, and a mix gives Modulate.
Combine CombineOf(DWORD op, DWORD arg1, DWORD arg2) {
  auto texture = [](DWORD arg) { return (arg & 0xF) == D3DTA_TEXTURE; };
  switch (op) {
    case D3DTOP_DISABLE: return Combine::Diffuse;
    case D3DTOP_SELECTARG1: return texture(arg1) ? Combine::Texture : Combine::Diffuse;
    case D3DTOP_SELECTARG2: return texture(arg2) ? Combine::Texture : Combine::Diffuse;
    default:
      if (texture(arg1) && texture(arg2)) return Combine::Texture;
      if (!texture(arg1) && !texture(arg2)) return Combine::Diffuse;
      return Combine::Modulate;
  }
}

// Vertex layout of a flexible vertex format: byte offsets, -1 where absent.
struct Layout {
  // stride is the byte size of one vertex; diffuse and tex are byte offsets of the colour and the
  // first texture coordinates.
  int stride = 0, diffuse = -1, tex = -1;
};

// Accepts only untransformed XYZ positions and no bits outside those listed, and sums the sizes in
// order. D3DFVF_LVERTEX, for example, has XYZ 12, reserved 4, diffuse at 16, specular 4, and
// texture set 1 at 24, giving a stride of 32.
bool LayoutOf(DWORD fvf, Layout* out) {
  constexpr DWORD kPositionMask = 0x00E;
  constexpr DWORD kNormal = 0x010;
  constexpr DWORD kKnown = kPositionMask | kNormal | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | 0xF00;
  if ((fvf & kPositionMask) != D3DFVF_XYZ || (fvf & ~kKnown) != 0) return false;
  int offset = 12;
  if (fvf & kNormal) offset += 12;
  if (fvf & D3DFVF_RESERVED1) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    out->diffuse = offset;
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) offset += 4;
  // Bits 8 to 11 count the texture coordinate sets, two floats (8 bytes) each; more than 8 is
  // refused.
  int sets = static_cast<int>((fvf >> 8) & 0xF);
  if (sets > 8) return false;
  if (sets > 0) out->tex = offset;
  offset += sets * 8;
  out->stride = offset;
  return true;
}

}  // namespace

// D3DMATRIX's 16 floats, _11 to _44, are copied as a 4 × 4 float array in row order, then each is
// widened.
void ToDouble(const D3DMATRIX& x, Matrix4 out) {
  float f[4][4];
  std::memcpy(f, &x, sizeof f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = f[i][j];
}

// out = a · b for row vectors. The products for each element are added in the fixed order k = 0 to
// 3, so equal inputs always round alike.
void Multiply(const Matrix4 a, const Matrix4 b, Matrix4 out) {
  // A row at a time, each element's products summed in the order of k.
  for (int i = 0; i < 4; ++i) {
    double r[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) r[j] += a[i][0] * b[0][j];
    for (int j = 0; j < 4; ++j) r[j] += a[i][1] * b[1][j];
    for (int j = 0; j < 4; ++j) r[j] += a[i][2] * b[2][j];
    for (int j = 0; j < 4; ++j) r[j] += a[i][3] * b[3][j];
    for (int j = 0; j < 4; ++j) out[i][j] = r[j];
  }
}

Device::Device(Direct3DObject* d3d, Surface* target, const GUID* type) : d3d_(d3d), target_(target), type_(type) {
  d3d_->AddRef();
  target_->Retain();
  // Everything starts at zero, then the lines below set the non-zero defaults.
  renderStates_.fill(0);
  renderStates_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
  renderStates_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  renderStates_[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
  renderStates_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  renderStates_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  renderStates_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  renderStates_[D3DRENDERSTATE_CLIPPING] = TRUE;
  renderStates_[D3DRENDERSTATE_LIGHTING] = TRUE;
  renderStates_[D3DRENDERSTATE_COLORVERTEX] = TRUE;
  for (auto& stage : stageStates_) {
    stage.fill(0);
    stage[D3DTSS_COLOROP] = D3DTOP_DISABLE;
    stage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stage[D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
    stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    stage[D3DTSS_ADDRESS] = stage[D3DTSS_ADDRESSU] = stage[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    stage[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    stage[D3DTSS_MINFILTER] = D3DTFN_POINT;
    stage[D3DTSS_MIPFILTER] = D3DTFP_NONE;
  }
  // Only stage 0 is live by default: it modulates texture with the current colour and takes alpha
  // from the texture. Every other stage stays disabled.
  stageStates_[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
  stageStates_[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
  world_ = view_ = projection_ = Identity();
  // The viewport covers the whole target, with depth 0 to 1.
  viewport_ = {0, 0, static_cast<DWORD>(target->Width()), static_cast<DWORD>(target->Height()), 0.0f, 1.0f};
}

// Gives up the references the constructor and SetTexture took.
Device::~Device() {
  for (Surface*& t : textures_)
    if (t) t->Drop();
  target_->Drop();
  d3d_->Release();
}

HRESULT Device::QueryInterface(REFIID iid, void** object) {
  return QueryOne<IDirect3DDevice7>(this, IID_IDirect3DDevice7, iid, object);
}

HRESULT Device::BeginScene() {
  if (inScene_) return D3DERR_SCENE_IN_SCENE;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  inScene_ = false;
  return D3D_OK;
}

// Only the target is cleared; the depth and stencil values are ignored. With no rectangles the
// whole viewport is filled; otherwise each rectangle is first cut to the viewport.
HRESULT Device::Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE, DWORD) {
  if (count > 0 && !rects) return DDERR_INVALIDPARAMS;
  if (target_->Lost()) return DDERR_SURFACELOST;
  if (target_->Busy()) return DDERR_SURFACEBUSY;
  if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
  PixelView view = target_->View();
  int vx0 = static_cast<int>(viewport_.dwX), vy0 = static_cast<int>(viewport_.dwY);
  int vx1 = vx0 + static_cast<int>(viewport_.dwWidth), vy1 = vy0 + static_cast<int>(viewport_.dwHeight);
  // Packed once into the target's pixel format, then reused for every rectangle.
  std::uint32_t raw = PackPixel(view.format, color);
  if (count == 0) {
    FillPixels(view, vx0, vy0, vx1, vy1, raw);
  } else {
    for (DWORD i = 0; i < count; ++i) {
      const D3DRECT& r = rects[i];
      FillPixels(view, std::max<int>(r.x1, vx0), std::max<int>(r.y1, vy0), std::min<int>(r.x2, vx1),
                 std::min<int>(r.y2, vy1), raw);
    }
  }
  target_->MarkChanged();
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) {
  // Get accepts index 0, while Set refuses it. Both are bounded by the state array's size.
  if (!value || state >= renderStates_.size()) return DDERR_INVALIDPARAMS;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state == 0 || state >= renderStates_.size()) return DDERR_INVALIDPARAMS;
  renderStates_[state] = value;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) {
  if (!value || stage >= kStages || state >= stageStates_[0].size()) return DDERR_INVALIDPARAMS;
  *value = stageStates_[stage][state];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  if (stage >= kStages || state == 0 || state >= stageStates_[0].size()) return DDERR_INVALIDPARAMS;
  stageStates_[stage][state] = value;
  // The combined address state sets both directions.
  if (state == D3DTSS_ADDRESS) stageStates_[stage][D3DTSS_ADDRESSU] = stageStates_[stage][D3DTSS_ADDRESSV] = value;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirectDrawSurface7** texture) {
  if (!texture || stage >= kStages) return DDERR_INVALIDPARAMS;
  *texture = textures_[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

// The new texture's hold is taken before the old one's is dropped. The early return for the same
// surface keeps a Drop from releasing the texture it is about to keep.
HRESULT Device::SetTexture(DWORD stage, IDirectDrawSurface7* texture) {
  if (stage >= kStages) return DDERR_INVALIDPARAMS;
  auto* surface = static_cast<Surface*>(texture);
  if (surface && !(surface->Caps() & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
  if (surface == textures_[stage]) return D3D_OK;  // as it was: no reference to take or drop
  if (surface) surface->Retain();
  if (textures_[stage]) textures_[stage]->Drop();
  textures_[stage] = surface;
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirectDrawSurface7** target) {
  if (!target) return DDERR_INVALIDPARAMS;
  target_->AddRef();
  *target = target_;
  return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirectDrawSurface7* target, DWORD) {
  auto* surface = static_cast<Surface*>(target);
  if (!surface || !(surface->Caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDPARAMS;
  if (surface == target_) return D3D_OK;
  surface->Retain();
  target_->Drop();
  target_ = surface;
  // The old viewport may not fit the new target, so it is reset to the whole surface.
  viewport_ = {0, 0, static_cast<DWORD>(surface->Width()), static_cast<DWORD>(surface->Height()), 0.0f, 1.0f};
  return D3D_OK;
}

// Null for any other state, which Get and Set then refuse.
D3DMATRIX* Device::Matrix(D3DTRANSFORMSTATETYPE state) {
  switch (state) {
    case D3DTRANSFORMSTATE_WORLD: return &world_;
    case D3DTRANSFORMSTATE_VIEW: return &view_;
    case D3DTRANSFORMSTATE_PROJECTION: return &projection_;
    default: return nullptr;
  }
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) {
  D3DMATRIX* m = Matrix(state);
  if (!m || !matrix) return DDERR_INVALIDPARAMS;
  *matrix = *m;
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) {
  D3DMATRIX* m = Matrix(state);
  if (!m || !matrix) return DDERR_INVALIDPARAMS;
  *m = *matrix;
  // Only view · projection is cached; world is multiplied in at every draw.
  if (state != D3DTRANSFORMSTATE_WORLD) viewProjectionStale_ = true;
  return D3D_OK;
}

HRESULT Device::GetViewport(LPD3DVIEWPORT7 viewport) {
  if (!viewport) return DDERR_INVALIDPARAMS;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT Device::SetViewport(LPD3DVIEWPORT7 viewport) {
  if (!viewport || Failing(PlatformTest::DirectXCall::Viewport)) return DDERR_INVALIDPARAMS;
  const D3DVIEWPORT7& v = *viewport;
  // Summed in 64 bits, so that dwX = 0xFFFFFFFF with width 2 cannot wrap to 1 and pass the bound.
  std::uint64_t right = std::uint64_t{v.dwX} + v.dwWidth, bottom = std::uint64_t{v.dwY} + v.dwHeight;
  // The negated comparisons also refuse a NaN depth, which would fail both >= and <=.
  if (v.dwWidth == 0 || v.dwHeight == 0 || right > static_cast<std::uint64_t>(target_->Width()) ||
      bottom > static_cast<std::uint64_t>(target_->Height()) || !(v.dvMinZ >= 0.0f) || !(v.dvMaxZ <= 1.0f) ||
      v.dvMinZ > v.dvMaxZ)
    return DDERR_INVALIDPARAMS;
  viewport_ = v;
  return D3D_OK;
}

HRESULT Device::PreLoad(IDirectDrawSurface7* texture) {
  auto* surface = static_cast<Surface*>(texture);
  if (!surface || !(surface->Caps() & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
  if (surface->Lost()) return DDERR_SURFACELOST;
  int stride;
  // The result and stride go unused; only the call itself is made.
  surface->Texels(&stride);
  return D3D_OK;
}

void Device::Record(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD count, DWORD flags) {
  PlatformTest::RecordedDraw d;
  d.device = this;
  d.target = target_;
  d.texture = textures_[0];
  d.type = type;
  d.vertexFormat = fvf;
  d.flags = flags;
  // Vertices are copied only for D3DFVF_LVERTEX; a draw in any other format is recorded with none.
  // Only stage 0's states are kept.
  if (fvf == D3DFVF_LVERTEX) {
    const auto* v = static_cast<const D3DLVERTEX*>(vertices);
    d.vertices.assign(v, v + count);
  }
  d.renderStates = renderStates_;
  d.stageStates = stageStates_[0];
  d.world = world_;
  d.view = view_;
  d.projection = projection_;
  d.viewport = viewport_;
  d.inScene = inScene_;
  TestControls().draws.push_back(std::move(d));
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, DWORD flags) {
  Layout layout;
  if (!vertices || !LayoutOf(fvf, &layout)) return DDERR_INVALIDPARAMS;
  // D3DPT_POINTLIST to D3DPT_TRIANGLEFAN are the six types the switch below handles.
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return DDERR_INVALIDPARAMS;
  if (target_->Lost()) return DDERR_SURFACELOST;
  if (target_->Busy()) return DDERR_SURFACEBUSY;
  Surface* texture = textures_[0];
  if (texture && texture->Lost()) return DDERR_SURFACELOST;
  // Recorded only after every check has passed, so a refused draw leaves no record.
  if (TestControls().record) Record(type, fvf, vertices, count, flags);

  const auto& stage = stageStates_[0];
  Combine colourOf = CombineOf(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2]);
  // With colour disabled, alpha comes from diffuse whatever the alpha operation says.
  Combine alphaOf = stage[D3DTSS_COLOROP] == D3DTOP_DISABLE
                        ? Combine::Diffuse
                        : CombineOf(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2]);
  // Without texture coordinates, or with neither combine using the texture, the draw runs
  // untextured.
  if (!(texture && layout.tex >= 0 && (colourOf != Combine::Diffuse || alphaOf != Combine::Diffuse)))
    texture = nullptr;
  int texStride = 0;
  const std::uint32_t* texels = texture ? texture->Texels(&texStride) : nullptr;
  int clipX0 = static_cast<int>(viewport_.dwX), clipY0 = static_cast<int>(viewport_.dwY);
  // Every member given: no clearing of the whole first.
  const RasterState rs{target_->View(),
                       clipX0,
                       clipY0,
                       clipX0 + static_cast<int>(viewport_.dwWidth),
                       clipY0 + static_cast<int>(viewport_.dwHeight),
                       texels,
                       texStride,
                       texture ? texture->Width() : 0,
                       texture ? texture->Height() : 0,
                       texture,
                       AddressOf(stage[D3DTSS_ADDRESSU]),
                       AddressOf(stage[D3DTSS_ADDRESSV]),
                       stage[D3DTSS_MAGFILTER] == D3DTFG_LINEAR,
                       stage[D3DTSS_MINFILTER] == D3DTFN_LINEAR,
                       colourOf,
                       alphaOf,
                       renderStates_[D3DRENDERSTATE_ALPHABLENDENABLE] != 0,
                       renderStates_[D3DRENDERSTATE_SRCBLEND],
                       renderStates_[D3DRENDERSTATE_DESTBLEND],
                       renderStates_[D3DRENDERSTATE_CULLMODE]};
  // Texture coordinates are scaled to texels: u = 0.5 on a 64-texel width gives s = 32. With no
  // texture they stay as given.
  double texWidth = texture ? rs.texWidth : 1, texHeight = texture ? rs.texHeight : 1;
  // Flat shading gives each triangle or line the colour of its lead vertex:
  // the first of a list's triangle or line, vertex i of a strip's i-th,
  // vertex i + 1 of a fan's. It is given to every corner before clipping, so
  // that clipped corners keep it and the rasteriser sees one colour.
  bool flat = renderStates_[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
  auto flatten = [flat](ClipVertex& v, const ClipVertex& lead) {
    if (!flat) return;
    v.r = lead.r;
    v.g = lead.g;
    v.b = lead.b;
    v.a = lead.a;
  };
  // With clipping off, only the guard band is cut, and depth outside 0 to 1 reaches the
  // rasteriser.
  int planes = renderStates_[D3DRENDERSTATE_CLIPPING] ? kPlanes : 4;

  // world · (view · projection), in double precision; the second product
  // is kept until either matrix changes.
  if (viewProjectionStale_) {
    Matrix4 view, projection;
    ToDouble(view_, view);
    ToDouble(projection_, projection);
    Multiply(view, projection, viewProjection_);
    viewProjectionStale_ = false;
  }
  Matrix4 world, m;
  ToDouble(world_, world);
  // m = world · view · projection, applied to the row vector [x y z 1].
  Multiply(world, viewProjection_, m);
  const auto* bytes = static_cast<const std::uint8_t*>(vertices);
  auto fetch = [&](DWORD i) {
    const std::uint8_t* p = bytes + static_cast<std::size_t>(i) * layout.stride;
    // A float at a time, as a caller most likely just stored them: a wider
    // load across its stores would wait for them to reach the cache.
    auto component = [p](int offset) {
      float f;
      std::memcpy(&f, p + offset, sizeof f);
      return f;
    };
    ClipVertex v;
    const double x = component(0), y = component(4), z = component(8);  // widened once, not once a product
    for (int j = 0; j < 4; ++j) v.p[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
    // With no diffuse colour, each vertex is opaque white.
    DWORD colour = 0xFFFFFFFFu;
    if (layout.diffuse >= 0) std::memcpy(&colour, p + layout.diffuse, 4);
    // D3DCOLOR is ARGB: alpha in the top byte, blue in the lowest.
    v.a = static_cast<float>(colour >> 24);
    v.r = static_cast<float>((colour >> 16) & 255);
    v.g = static_cast<float>((colour >> 8) & 255);
    v.b = static_cast<float>(colour & 255);
    float u = 0, tv = 0;
    if (layout.tex >= 0) {
      u = component(layout.tex);
      tv = component(layout.tex + 4);
    }
    v.s = u * texWidth;
    v.t = tv * texHeight;
    return v;
  };
  // Half the viewport's size, which maps x and y from −1..1 onto it.
  double halfW = viewport_.dwWidth * 0.5, halfH = viewport_.dwHeight * 0.5;
  auto toScreen = [&](const ClipVertex& c) {
    double w = c.p[3], x = c.p[0], y = c.p[1], z = c.p[2];
    // Dividing by 1 changes nothing: the 2-D views' w, without the divisions.
    if (w != 1.0) {
      x /= w;
      y /= w;
      z /= w;
    }
    ScreenVertex s;
    // x = −1 lands on dwX and x = 1 on dwX + width; y is flipped, so y = 1 is the top row. With
    // dwX = 0 and width 640, x = 0 gives 320.
    s.x = viewport_.dwX + (1.0 + x) * halfW;
    s.y = viewport_.dwY + (1.0 - y) * halfH;
    // z 0..1 is mapped onto the viewport's dvMinZ..dvMaxZ.
    s.z = viewport_.dvMinZ + z * (viewport_.dvMaxZ - viewport_.dvMinZ);
    s.r = c.r;
    s.g = c.g;
    s.b = c.b;
    s.a = c.a;
    s.s = c.s;
    s.t = c.t;
    return s;
  };
  // leadSecond: the lead vertex is b, else a.
  auto triangle = [&](ClipVertex a, ClipVertex b, ClipVertex c, bool leadSecond = false) {
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    const ClipVertex lead = leadSecond ? b : a;
    flatten(a, lead);
    flatten(b, lead);
    flatten(c, lead);
    // Fully inside, the triangle goes straight to the rasteriser without copying into a polygon.
    if (Inside(a, planes) && Inside(b, planes) && Inside(c, planes)) {
      RasteriseTriangle(rs, toScreen(a), toScreen(b), toScreen(c));
      return;
    }
    Polygon poly;
    poly.v[0] = a;
    poly.v[1] = b;
    poly.v[2] = c;
    poly.n = 3;
    ClipPolygon(poly, planes);
    // The clipped convex polygon is split into a fan of triangles about vertex 0.
    for (int i = 1; i + 1 < poly.n; ++i) {
      // Together the four guard planes only force w ≥ 0 (planes 0 plus 1 give 32w ≥ 0), so a
      // corner may still sit at w = 0, where the division would fail; such triangles are dropped.
      if (poly.v[0].p[3] <= 0 || poly.v[i].p[3] <= 0 || poly.v[i + 1].p[3] <= 0) continue;
      RasteriseTriangle(rs, toScreen(poly.v[0]), toScreen(poly.v[i]), toScreen(poly.v[i + 1]));
    }
  };
  auto line = [&](ClipVertex a, ClipVertex b) {
    if (!Finite(a) || !Finite(b)) return;
    flatten(b, a);
    // Each plane cuts off the outside end. With both ends outside, the line is gone.
    for (int plane = 0; plane < planes; ++plane) {
      double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da < 0 && db < 0) return;
      if (da < 0) a = Mix(a, b, da / (da - db));
      else if (db < 0) b = Mix(a, b, da / (da - db));
    }
    // The same w = 0 case as for triangles.
    if (a.p[3] <= 0 || b.p[3] <= 0) return;
    RasteriseLine(rs, toScreen(a), toScreen(b));
  };

  switch (type) {
    case D3DPT_POINTLIST:
      for (DWORD i = 0; i < count; ++i) {
        ClipVertex v = fetch(i);
        // A point is drawn only when wholly inside; it is never clipped.
        if (Finite(v) && Inside(v, planes)) RasterisePoint(rs, toScreen(v));
      }
      break;
    case D3DPT_LINELIST:
      // An odd vertex left over at the end is ignored.
      for (DWORD i = 0; i + 1 < count; i += 2) line(fetch(i), fetch(i + 1));
      break;
    case D3DPT_LINESTRIP:
      for (DWORD i = 0; i + 1 < count; ++i) line(fetch(i), fetch(i + 1));
      break;
    case D3DPT_TRIANGLELIST:
      // One or two leftover vertices are ignored.
      for (DWORD i = 0; i + 2 < count; i += 3) triangle(fetch(i), fetch(i + 1), fetch(i + 2));
      break;
    case D3DPT_TRIANGLESTRIP:
      // A four-vertex strip first tries the rasteriser's rectangle path. When any test fails, or
      // RasteriseRectangle returns false, it falls through and draws the two triangles below.
      if (count == 4) {
        ClipVertex c[4] = {fetch(0), fetch(1), fetch(2), fetch(3)};
        // Flat, the two triangles lead with vertices 0 and 1: one rectangle
        // only when those share a colour.
        bool oneColour = !flat || (c[0].r == c[1].r && c[0].g == c[1].g && c[0].b == c[1].b && c[0].a == c[1].a);
        // Only matters when oneColour holds; otherwise the loop below fetches the vertices afresh.
        for (ClipVertex& v : c) flatten(v, c[0]);
        if (oneColour && Finite(c[0]) && Finite(c[1]) && Finite(c[2]) && Finite(c[3]) && Inside(c[0], planes) &&
            Inside(c[1], planes) && Inside(c[2], planes) && Inside(c[3], planes) &&
            RasteriseRectangle(rs, toScreen(c[0]), toScreen(c[1]), toScreen(c[2]), toScreen(c[3])))
          break;
      }
      // Every second triangle swaps its first two vertices, so that all keep
      // the strip's winding; vertex i still leads.
      for (DWORD i = 0; i + 2 < count; ++i) {
        // Odd triangles pass b as the lead, which after the swap is vertex i.
        if (i % 2 == 0)
          triangle(fetch(i), fetch(i + 1), fetch(i + 2));
        else
          triangle(fetch(i + 1), fetch(i), fetch(i + 2), true);
      }
      break;
    case D3DPT_TRIANGLEFAN:
      for (DWORD i = 1; i + 1 < count; ++i) triangle(fetch(0), fetch(i), fetch(i + 1), true);
      break;
  }
  // Marked changed even when everything was clipped away.
  target_->MarkChanged();
  return D3D_OK;
}

}  // namespace directx
