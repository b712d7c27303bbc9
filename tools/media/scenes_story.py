"""Scenes drawn for particular story pictures, keyed by resource name (the
file name without extension).  Each entry is a function (w, h, r, tod)
returning (defs, body) for a canvas of w x h; pictures without an entry are
composed from their description (pictures.compose)."""

SCENES = {}
