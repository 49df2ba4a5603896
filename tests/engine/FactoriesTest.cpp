#include <gtest/gtest.h>

#include "engine/Tarn.h"

namespace {

// Runs first in this program: nothing has called NewWindow yet.
TEST(FactoriesTest, RendererStartsAsDirect3D) { EXPECT_EQ(CurrentRenderer, RendererDirectX); }

TEST(FactoriesTest, NewWindowRecordsTheRendererType) {
  for (int type : {1, 7, 0, -3}) {
    ProgramFolder[0] = '\0';
    delete NewWindow(type, false);
    EXPECT_EQ(CurrentRenderer, type);
    EXPECT_NE(ProgramFolder[0], '\0');  // the folder is filled (and the clock started)
  }
}

}  // namespace
