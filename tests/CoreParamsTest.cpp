#include <gtest/gtest.h>

#include "core/Params.h"

TEST (ParamTable, HasFiftyFiveRows)
{
    EXPECT_EQ (mlx::specs().size(), 55u);
}
