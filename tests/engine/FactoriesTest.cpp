#include <gtest/gtest.h>

#include "engine/Tarn.h"

namespace {

// Read before main, while nothing can have called NewWindow yet, so that the
// check holds in whatever order the tests run.
const std::int32_t RendererAtStart = CurrentRenderer;

TEST(FactoriesTest, RendererStartsAsDirect3D) { EXPECT_EQ(RendererAtStart, RendererDirectX); }

TEST(FactoriesTest, NewWindowRecordsTheRendererType) {
  for (int type : {1, 7, 0, -3}) {
    ProgramFolder[0] = '\0';
    delete NewWindow(type, false);
    EXPECT_EQ(CurrentRenderer, type);
    EXPECT_NE(ProgramFolder[0], '\0');  // the folder is filled (and the clock started)
  }
}

}  // namespace
