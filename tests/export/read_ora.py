#!/usr/bin/env python3
"""Reads an OpenRaster file with Python's zipfile, ElementTree and Pillow, and
prints what it holds as one JSON object:

  {"entries": [{"name", "compress_type", "header_offset", "data_offset"}, ...],
   "mimetype": "...",
   "image": {"w", "h", "version"},
   "stack": [node, ...],
   "merged": {"size": [w, h], "mode"},
   "thumbnail": {"size": [w, h], "mode"}}

Entries are in the order of the ZIP's central directory; data_offset is where
the entry's bytes start (after its local header). The stack is the root
stack's children as stack.xml lists them (top first). A node is
{"type": "stack" | "layer", "name", "x", "y", "visibility", "opacity"} with,
for a layer, "src" and the "size" and "mode" of its PNG as Pillow opens it, and
for a stack, "children". Attributes missing from the file are null.

With --out-dir DIR it also writes, as Pillow decodes them, each layer's pixels
converted to RGBA as DIR/layers/<base name of src> and the merged image and
the thumbnail in their own modes as DIR/mergedimage.png and DIR/thumbnail.png.

Exits with status 1 and a message on stderr when the file cannot be read.
"""

import argparse
import io
import json
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

from PIL import Image

LOCAL_HEADER = struct.Struct("<4sHHHHHIIIHH")


def data_offset(raw, info):
    fields = LOCAL_HEADER.unpack_from(raw, info.header_offset)
    if fields[0] != b"PK\x03\x04":
        raise ValueError(f"no local header for {info.filename} at {info.header_offset}")
    name_len, extra_len = fields[9], fields[10]
    return info.header_offset + LOCAL_HEADER.size + name_len + extra_len


def int_or_none(value):
    return None if value is None else int(value)


def open_png(archive, name):
    try:
        data = archive.read(name)
    except KeyError:
        raise ValueError(f"{name} is missing") from None
    image = Image.open(io.BytesIO(data))
    if image.format != "PNG":
        raise ValueError(f"{name} is {image.format}, not PNG")
    image.load()  # decodes every pixel, so a broken stream shows here
    return image


def read_node(element, archive, out_dir):
    node = {
        "type": element.tag,
        "name": element.get("name"),
        "x": int_or_none(element.get("x")),
        "y": int_or_none(element.get("y")),
        "visibility": element.get("visibility"),
        "opacity": element.get("opacity"),
    }
    if element.tag == "stack":
        node["children"] = [read_node(child, archive, out_dir) for child in element]
    elif element.tag == "layer":
        src = element.get("src")
        if not src:
            raise ValueError(f"layer {node['name']!r} has no src")
        node["src"] = src
        image = open_png(archive, src)
        node["size"] = list(image.size)
        node["mode"] = image.mode
        if out_dir:
            image.convert("RGBA").save(os.path.join(out_dir, "layers", os.path.basename(src)))
    else:
        raise ValueError(f"unexpected element <{element.tag}> in the stack")
    return node


def read_ora(path, out_dir):
    with open(path, "rb") as f:
        raw = f.read()
    with zipfile.ZipFile(io.BytesIO(raw)) as archive:
        infos = archive.infolist()
        entries = [
            {
                "name": i.filename,
                "compress_type": i.compress_type,
                "header_offset": i.header_offset,
                "data_offset": data_offset(raw, i),
            }
            for i in infos
        ]
        bad = archive.testzip()
        if bad is not None:
            raise ValueError(f"{bad} fails its CRC check")
        mimetype = archive.read("mimetype").decode("utf-8")
        root = ET.fromstring(archive.read("stack.xml"))
        if root.tag != "image":
            raise ValueError(f"stack.xml's root is <{root.tag}>, not <image>")
        stacks = root.findall("stack")
        if len(stacks) != 1:
            raise ValueError(f"stack.xml has {len(stacks)} root stacks")
        if out_dir:
            os.makedirs(os.path.join(out_dir, "layers"), exist_ok=True)
        result = {
            "entries": entries,
            "mimetype": mimetype,
            "image": {
                "w": int_or_none(root.get("w")),
                "h": int_or_none(root.get("h")),
                "version": root.get("version"),
            },
            "stack": [read_node(child, archive, out_dir) for child in stacks[0]],
        }
        for key, name, out_name in (("merged", "mergedimage.png", "mergedimage.png"),
                                    ("thumbnail", "Thumbnails/thumbnail.png", "thumbnail.png")):
            image = open_png(archive, name)
            result[key] = {"size": list(image.size), "mode": image.mode}
            if out_dir:
                image.save(os.path.join(out_dir, out_name))
    return result


def main():
    parser = argparse.ArgumentParser(description="Print the contents of an OpenRaster file as JSON.")
    parser.add_argument("file")
    parser.add_argument("--out-dir", help="also write the decoded layers, merged image and thumbnail here")
    args = parser.parse_args()
    try:
        result = read_ora(args.file, args.out_dir)
    except Exception as e:  # every failure is reported the same way
        print(f"read_ora.py: {args.file}: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    json.dump(result, sys.stdout)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
