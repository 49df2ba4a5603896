/*
 * Hands out windows and pictures of the chosen back end: NewWindow records the renderer, so every
 * later NewPicture builds the same kind.
 */
#include "engine/Factories.h"

#include "engine/BackEnds.h"
#include "engine/Services.h"

std::int32_t CurrentRenderer = RendererDirectX;

TarnWindow* NewWindow(std::int32_t rendererType, bool depthBuffer) {
  CurrentRenderer = rendererType;
  InitProgramFolder();
  return rendererType != RendererDirectX ? NewWindowGL(depthBuffer) : NewWindowDX(depthBuffer);
}

TarnGraphic* NewPicture() { return CurrentRenderer != RendererDirectX ? NewPictureGL() : NewPictureDX(); }
