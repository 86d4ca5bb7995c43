/*
 * Fills the shared sine table once, computing in double before rounding to float.
 */
#include "engine/SineTable.h"

#include <cmath>

namespace mlx
{
const SineTable& sineTable()
{
    static const SineTable table = []
    {
        SineTable t {};
        for (int i = 0; i < 4096; ++i)
            t[(size_t) i] = (float) std::sin (2.0 * M_PI * i / 4096.0);
        // Interpolation from index 4095 reads this entry as its right neighbour.
        t[4096] = (float) std::sin (2.0 * M_PI);
        return t;
    }();
    return table;
}
} // namespace mlx
