"""PNG row-filter predictors (the PNG standard, section 9), shared by the
encoder in make_icons.py and the decoder in icon_table.py."""

FILTER_KINDS = range(5)  # None, Sub, Up, Average, Paeth


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def predictor(kind, a, b, c):
    """What filter `kind` predicts from the left (a), upper (b) and
    upper-left (c) bytes."""
    if kind == 0:
        return 0
    if kind == 1:
        return a
    if kind == 2:
        return b
    if kind == 3:
        return (a + b) // 2
    if kind == 4:
        return paeth(a, b, c)
    raise ValueError(f"unknown PNG filter type {kind}")
