#!/usr/bin/env python3
"""An interpreted decoder with the same rules as parse_edid, as a yardstick.

It builds the same tree (members in the same order, the same texts, numbers
and checks) from EDID bytes, so that the compiled decoder's time per EDID can
be set beside what a straightforward decoder in an interpreted language pays.
It covers everything parse_edid produces: the checksums, errors and warnings,
the identity and the base block's capabilities, CTA-861 extensions with their
data blocks and detailed timings, and other extensions as preserved payloads.
Only the byte form is decoded here; hexadecimal text is read before timing.

Usage: edid_anchor.py FILE.hex ... prints one JSON line per file (the tree),
in the order given; edid_anchor.py --time N FILE.hex ... prints the median
processor time in microseconds per EDID over N passes of the whole set (the
process's own time, like the C++ benchmark's, so that other load on the
machine counts less).
"""

import hashlib
import json
import statistics
import sys
import time

BLOCK = 128
DESCRIPTOR = 18
DESCRIPTOR_SLOTS = (54, 72, 90, 108)
CTA_TIMING_LIMIT = 110
MAX_EDID_BYTES = 32768
MAX_BLOCKS = MAX_EDID_BYTES // BLOCK
HEADER = bytes((0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00))
NO_BYTES = "No EDID bytes are available."
EOTF_NAMES = ("Traditional SDR", "Traditional HDR", "PQ", "HLG")
EXTENSION_TYPES = {0x02: "CTA-861", 0x70: "DisplayID", 0xF0: "Block map"}
DATA_BLOCK_TYPES = {1: "Audio", 2: "Video", 3: "Vendor-specific", 4: "Speaker allocation", 7: "Extended"}
DEPTHS = (None, 6, 8, 10, 12, 14, 16, None)
INTERFACES = ("Undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort")


def read_timing(d):
    """An 18-byte detailed timing, or None for a display descriptor."""
    if d[0] == 0 and d[1] == 0:
        return None
    clock_hz = (d[0] | (d[1] << 8)) * 10000
    h_active = d[2] + ((d[4] >> 4) & 0x0F) * 256
    h_blank = d[3] + (d[4] & 0x0F) * 256
    v_active = d[5] + ((d[7] >> 4) & 0x0F) * 256
    v_blank = d[6] + (d[7] & 0x0F) * 256
    interlaced = (d[17] & 0x80) != 0
    pixels = (h_active + h_blank) * (v_active + v_blank)
    return {
        "width": h_active,
        "height": v_active * 2 if interlaced else v_active,
        "refresh_hz": round(clock_hz / pixels, 3) if pixels else None,
        "pixel_clock_mhz": round(clock_hz / 1e6, 3),
        "interlaced": interlaced,
    }


def descriptor_text(slot):
    text = slot[5:18]
    cut = text.find(0x0A)
    if cut >= 0:
        text = text[:cut]
    text = text.rstrip(b" \x00")
    if not text:
        return None
    return "".join(chr(b) if b < 0x80 else "\ufffd" for b in text)


def data_block(payload, tag, length, index, errors):
    out = {"tag": tag, "length": length, "payload_hex": payload.hex(), "type": DATA_BLOCK_TYPES.get(tag, "Unknown")}
    eotfs = None
    if tag == 1:
        if length % 3:
            errors.append(f"CTA audio data block in extension {index} is not a multiple of three bytes.")
    elif tag == 2:
        out["video_codes"] = [{"vic": b & 0x7F, "native": (b & 0x80) != 0} for b in payload]
    elif tag == 3:
        if length < 3:
            errors.append(f"CTA vendor data block in extension {index} lacks a three-byte OUI.")
        else:
            out["oui"] = bytes((payload[2], payload[1], payload[0])).hex()
    elif tag == 7:
        if length == 0:
            errors.append(f"CTA extended data block in extension {index} lacks an extended tag.")
        else:
            out["extended_tag"] = payload[0]
            if payload[0] == 6:
                out["type"] = "HDR static metadata"
                if length < 3:
                    errors.append(f"CTA HDR data block in extension {index} is truncated.")
                else:
                    eotfs = [EOTF_NAMES[bit] for bit in range(4) if payload[1] & (1 << bit)]
                    out["eotfs"] = eotfs
    return out, eotfs


def extension(b, index, errors, warnings):
    tag = b[0]
    kind = EXTENSION_TYPES.get(tag, "Unknown")
    out = {"block": index, "tag": tag, "type": kind, "revision": b[1], "payload_hex": b[2:127].hex()}
    if tag != 0x02:
        warnings.append(f"Extension {index} ({kind}) is preserved; its capabilities are not decoded.")
        return out
    d = b[2]
    out["basic_audio"] = (b[3] & 0x40) != 0
    out["ycbcr_444"] = (b[3] & 0x20) != 0
    out["ycbcr_422"] = (b[3] & 0x10) != 0
    if d != 0 and (d < 4 or d > 127):
        errors.append(f"CTA extension {index} has invalid detailed-timing offset {d}.")
        out["data_blocks"] = []
        out["timings"] = []
        return out
    blocks = []
    hdr_eotfs = None
    pos = 4
    while pos < d:
        header = b[pos]
        if header == 0:
            if any(b[pos:d]):
                warnings.append(f"CTA extension {index} has nonzero bytes after padding.")
            break
        length = header & 0x1F
        if pos + 1 + length > d:
            errors.append(f"CTA data block at byte {index * BLOCK + pos} exceeds its collection boundary.")
            break
        block, eotfs = data_block(b[pos + 1:pos + 1 + length], header >> 5, length, index, errors)
        if eotfs is not None:
            hdr_eotfs = eotfs
        blocks.append(block)
        pos += 1 + length
    out["data_blocks"] = blocks
    timings = []
    if d != 0:
        for start in range(d, CTA_TIMING_LIMIT, DESCRIPTOR):
            t = read_timing(b[start:start + DESCRIPTOR])
            if t is not None:
                timings.append(t)
    out["timings"] = timings
    if hdr_eotfs is not None:
        out["hdr_eotfs"] = list(hdr_eotfs)
    return out


def decode_blocks(e, n, errors, warnings):
    declared = (e[126] + 1) * BLOCK
    if declared != n:
        errors.append(f"Extension count declares {declared} bytes; {n} bytes were supplied.")
    major, revision = e[18], e[19]
    if major != 1:
        errors.append(f"Unsupported EDID major version {major}; only EDID 1.x is decoded.")
    elif revision > 4:
        warnings.append(f"EDID revision 1.{revision} is newer than this parser's supported base revision.")

    vendor = (e[8] << 8) | e[9]
    valid_vendor = (vendor & 0x8000) == 0
    letters = []
    for shift in (10, 5, 0):
        code = (vendor >> shift) & 0x1F
        if 1 <= code <= 26:
            letters.append(chr(ord("A") + code - 1))
        else:
            letters.append("?")
            valid_vendor = False
    if not valid_vendor:
        errors.append("Manufacturer identifier has invalid reserved bits or letter codes.")

    week = e[16]
    if week not in (0, 255) and week > 53:
        warnings.append(f"Manufacture week {week} is outside the normal range.")

    preferred_flag = (e[24] & 0x02) != 0
    preferred = None
    detailed = []
    name = serial_text = range_limits = None
    for start in DESCRIPTOR_SLOTS:
        slot = e[start:start + DESCRIPTOR]
        if slot[0] or slot[1]:
            t = read_timing(slot)
            if start == DESCRIPTOR_SLOTS[0] and preferred_flag:
                preferred = dict(t)
            detailed.append(t)
            if t["width"] == 0 or t["height"] == 0:
                errors.append(f"Detailed timing at byte {start} has zero active dimensions.")
        elif slot[2] == 0:
            if slot[3] == 0xFC:
                name = descriptor_text(slot)
            elif slot[3] == 0xFF:
                serial_text = descriptor_text(slot)
            elif slot[3] == 0xFD:
                range_limits = {
                    "vertical_min_hz": slot[5],
                    "vertical_max_hz": slot[6],
                    "horizontal_min_khz": slot[7],
                    "horizontal_max_khz": slot[8],
                    "max_pixel_clock_mhz": slot[9] * 10,
                }

    identity = {
        "manufacturer": "".join(letters),
        "product_code": e[10] | (e[11] << 8),
        "serial": e[12] | (e[13] << 8) | (e[14] << 16) | (e[15] << 24),
        "name": name,
        "serial_text": serial_text,
        "manufacture_week": None if week in (0, 255) else week,
        "manufacture_year": e[17] + 1990,
        "year_type": "model" if week == 255 and revision >= 4 else "manufacture",
    }

    digital = (e[20] & 0x80) != 0
    width_cm, height_cm = e[21], e[22]
    has_size = width_cm != 0 and height_cm != 0
    caps = {
        "edid_version": f"{major}.{revision}",
        "digital": digital,
        "width_cm": width_cm if has_size else None,
        "height_cm": height_cm if has_size else None,
        "gamma": None if e[23] == 255 else round((e[23] + 100) / 100.0, 2),
        "preferred_timing": preferred,
        "detailed_timings": detailed,
    }
    standard = []
    for i in range(38, 54, 2):
        first, second = e[i], e[i + 1]
        if (first, second) in ((1, 1), (0, 0)):
            continue
        width = (first + 31) * 8
        aspect = second >> 6
        if aspect == 0:
            aspect_w, aspect_h = (16, 10) if revision >= 3 else (1, 1)
        else:
            aspect_w, aspect_h = ((4, 3), (5, 4), (16, 9))[aspect - 1]
        standard.append({"width": width, "height": width * aspect_h // aspect_w, "refresh_hz": (second & 0x3F) + 60})
    caps["standard_timings"] = standard

    blocks = min(n // BLOCK, MAX_BLOCKS)
    caps["extensions"] = [extension(e[i * BLOCK:(i + 1) * BLOCK], i, errors, warnings) for i in range(1, blocks)]

    if revision >= 4 and (width_cm == 0) != (height_cm == 0):
        ratio = (width_cm + 99) / 100.0 if width_cm else 100.0 / (height_cm + 99)
        caps["aspect_ratio"] = round(ratio, 3)
    if revision >= 4 and digital:
        caps["bits_per_channel"] = DEPTHS[(e[20] >> 4) & 0x07]
        code = e[20] & 0x0F
        caps["interface"] = INTERFACES[code] if code < 6 else "Reserved"
    if range_limits is not None:
        caps["range_limits"] = range_limits
    return identity, caps


def parse_edid(data):
    errors, warnings = [], []
    n = len(data)
    checksums = []
    identity = caps = None
    if n == 0:
        errors.append(NO_BYTES)
    else:
        if n > MAX_EDID_BYTES:
            errors.append(f"EDID exceeds the maximum {MAX_EDID_BYTES} bytes representable by its extension count.")
        if n < BLOCK:
            errors.append(f"Base EDID block is truncated: expected 128 bytes, received {n}.")
        if n % BLOCK:
            errors.append(f"EDID length {n} is not a multiple of 128 bytes.")
        if data[:8] != HEADER:
            errors.append("Base EDID header is invalid.")
        for block in range(min(n // BLOCK, MAX_BLOCKS)):
            total = sum(data[block * BLOCK:(block + 1) * BLOCK]) & 0xFF
            checksums.append({"block": block, "valid": total == 0, "sum": total})
            if total:
                errors.append(f"Block {block} checksum is invalid (sum modulo 256 = {total}).")
        if n >= BLOCK:
            identity, caps = decode_blocks(data, n, errors, warnings)
    out = {
        "valid": not errors,
        "sha256": hashlib.sha256(data).hexdigest(),
        "byte_length": n,
        "block_count": n // BLOCK,
        "checksums": checksums,
        "errors": errors,
        "warnings": warnings,
        "identity": identity if identity is not None else {},
        "capabilities": caps if caps is not None else {"extensions": []},
    }
    if n >= BLOCK:
        out["declared_extensions"] = data[126]
    return out


def read_hex(path):
    with open(path, encoding="ascii") as f:
        return bytes.fromhex("".join(f.read().split()))


def main(argv):
    if len(argv) >= 2 and argv[0] == "--time":
        passes = int(argv[1])
        edids = [read_hex(p) for p in argv[2:]]
        times = []
        for _ in range(passes):
            begin = time.process_time_ns()
            for data in edids:
                parse_edid(data)
            times.append((time.process_time_ns() - begin) / len(edids) / 1000.0)
        print(f"{statistics.median(times):.3f}")
        return 0
    out = sys.stdout
    for path in argv:
        out.write(json.dumps(parse_edid(read_hex(path)), ensure_ascii=True) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
