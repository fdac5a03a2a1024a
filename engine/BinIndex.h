#pragma once

// The bin at or below a fractional position, always one of 0 .. last: a position from a
// float that went wrong (NaN, an infinity, far out) still indexes within the spectrum.
inline int binAtOrBelow (double position, int last)
{
    if (! (position > 0.0))
        return 0;
    return position < last ? static_cast<int> (position) : last;
}

inline int nearestBin (double position, int last) { return binAtOrBelow (position + 0.5, last); }
