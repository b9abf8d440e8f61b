#!/usr/bin/env python3
"""Reads a PSD file with psd-tools, a reader independent of our writer, and
prints what the tests check as one JSON object:

  {"width": W, "height": H, "layers": [LAYER, ...]}
  LAYER = {"name", "kind": "group" | "pixel", "visible", "bbox": [left, top, right, bottom],
           "children": [LAYER, ...]}  (children for groups only)

Layers are listed bottom to top, in the top level and in every group: psd-tools
itself iterates a document and a group in file order, bottom layer first (index
0 is the base layer), and that order is kept as it is. "visible" is the layer's
own flag, whatever its group's. A pixel layer's bbox is its record's rectangle,
which may reach off the page; a group's is psd-tools' union of its children's.

Options:
  --composite OUT.png  psd-tools' own composite of the visible layers, as RGB
  --merged OUT.png     the merged image the file carries, as RGB
  --layers-dir DIR     each pixel layer's RGBA pixels, named by its position:
                       "2.png" for the third layer from the bottom, "1_0.png"
                       for the bottom layer of the group at position 1;
                       layers without pixels get no file

Run it with `python3 -X utf8`. Exits with status 1 and a message on stderr when
psd-tools is missing or cannot read the file.
"""
import argparse
import json
import os
import sys


def joined_surrogates(name):
    """psd-tools turns each UTF-16 unit of a Unicode name into a character of
    its own, so a character past U+FFFF comes out as two lone surrogates; they
    are joined back here."""
    return name.encode("utf-16-le", "surrogatepass").decode("utf-16-le")


def describe(layer, position, layers_dir):
    entry = {
        "name": joined_surrogates(layer.name),
        "kind": "group" if layer.is_group() else "pixel",
        "visible": bool(layer.visible),
        "bbox": [int(v) for v in layer.bbox],
    }
    if layer.is_group():
        entry["children"] = [
            describe(child, position + [i], layers_dir) for i, child in enumerate(layer)
        ]
    elif layers_dir is not None:
        image = layer.topil()
        if image is not None:
            image.convert("RGBA").save(
                os.path.join(layers_dir, "_".join(str(i) for i in position) + ".png")
            )
    return entry


def main():
    parser = argparse.ArgumentParser(description="Describe a PSD file as JSON, read by psd-tools.")
    parser.add_argument("file")
    parser.add_argument("--composite", help="write psd-tools' composite of the visible layers here (PNG)")
    parser.add_argument("--merged", help="write the file's merged image here (PNG)")
    parser.add_argument("--layers-dir", help="write every pixel layer's RGBA pixels into this folder")
    args = parser.parse_args()

    try:
        from psd_tools import PSDImage
    except ImportError as e:
        sys.exit(f"read_psd.py: psd-tools is not installed ({e})")

    try:
        psd = PSDImage.open(args.file)
        if args.layers_dir is not None:
            os.makedirs(args.layers_dir, exist_ok=True)
        layers = [describe(layer, [i], args.layers_dir) for i, layer in enumerate(psd)]
        if args.merged:
            merged = psd.topil()
            if merged is None:
                raise ValueError("the file has no merged image")
            merged.convert("RGB").save(args.merged)
        if args.composite:
            psd.composite(force=True).convert("RGB").save(args.composite)
    except Exception as e:  # psd-tools raises many kinds on a file it cannot read
        sys.exit(f"read_psd.py: psd-tools cannot read {args.file}: {type(e).__name__}: {e}")

    out = {"width": psd.width, "height": psd.height, "layers": layers}
    sys.stdout.reconfigure(encoding="utf-8")
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main()
