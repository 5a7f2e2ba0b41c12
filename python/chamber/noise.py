"""The noise of a recording, read from the recording itself: what a fit
that explains the motion perfectly would still leave over.

Between contacts a body flies under a constant pull, so its coordinates are
quadratic in time to within the damping (a part in a thousand per step):
the third divided difference of any four consecutive points is zero but for
the noise. Each window of four points gives one such difference per
coordinate, scaled to the noise's own size; contacts make a few windows
large, and the median of them all leaves those out."""
import math

import numpy as np

# The median of |x| over normal noise of standard deviation 1.
_MEDIAN_OF_NORMAL = 0.6744897501960817
# The recording's own resolution: positions are floats (24 bits), so a
# noiseless recording still differs from any run by up to half their spacing.
_FLOAT_RESOLUTION = 2.0 ** -24


def third_difference_weights(times):
    """The weights w of the third divided difference sum(w * p) over four
    points at times (4,), which is zero for a quadratic."""
    weights = np.empty(4)
    for k in range(4):
        product = 1.0
        for j in range(4):
            if j != k:
                product *= times[k] - times[j]
        weights[k] = 1.0 / product
    return weights


def recording_noise(steps, positions):
    """The noise of positions (N, C) at steps (N,), as the rms distance
    (units, over the C coordinates of a point: 3, or 7 with a box's
    quaternion) that it leaves between a perfect fit and the recording:
    sqrt(C) times one coordinate's standard deviation. Never below the
    floats' resolution at the positions' size."""
    positions = np.asarray(positions, dtype=np.float64)
    if positions.ndim == 1:
        positions = positions.reshape(-1, 3)
    columns = positions.shape[1]
    size = float(np.max(np.abs(positions))) if len(positions) else 0.0
    floor = math.sqrt(columns) * _FLOAT_RESOLUTION * max(size, 1e-30)
    if len(steps) < 4:
        return floor
    steps = np.asarray(steps, dtype=np.float64)
    windows = len(steps) - 3
    # Per window, each coordinate's third difference over the noise it
    # would have from unit noise on each point.
    weights = np.array([third_difference_weights(steps[i:i + 4]) for i in range(windows)])
    norms = np.sqrt(np.sum(weights * weights, axis=1))
    scaled = np.zeros((windows, columns))
    for i in range(4):
        scaled += (weights[:, i] / norms)[:, None] * positions[i:i + windows]
    sigma = float(np.median(np.abs(scaled))) / _MEDIAN_OF_NORMAL
    return max(math.sqrt(columns) * sigma, floor)
