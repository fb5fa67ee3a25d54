#!/usr/bin/env python3
"""jpegpdf.py OUT.pdf PPI PICTURE.jpg...: a PDF as a scanner writes it, one
page per JPEG picture, the picture's own bytes as a DCTDecode image covering
the page at PPI pixels per inch."""
import sys


def size_of(jpeg):
    i = 2
    while i + 9 < len(jpeg):
        if jpeg[i] != 0xFF:
            i += 1
            continue
        marker = jpeg[i + 1]
        if marker in (0xC0, 0xC1, 0xC2):
            h = jpeg[i + 5] << 8 | jpeg[i + 6]
            w = jpeg[i + 7] << 8 | jpeg[i + 8]
            return w, h, jpeg[i + 9]
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])
    raise SystemExit("no frame header")


def main():
    out, ppi, pictures = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for path in pictures:
        jpeg = open(path, "rb").read()
        w, h, comps = size_of(jpeg)
        pw, ph = w * 72 / ppi, h * 72 / ppi
        space = b"/DeviceGray" if comps == 1 else b"/DeviceRGB"
        image = len(objects) + 1
        objects.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                       b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % (w, h, space, len(jpeg))
                       + jpeg + b"\nendstream")
        content = b"q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q" % (pw, ph)
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Resources << /XObject << /Im0 %d 0 R >> >> "
                       b"/Contents %d 0 R >>" % (pw, ph, image, image + 1))
        kids.append(b"%d 0 R" % (image + 2))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        pdf += b"%010d 00000 n \n" % o
    pdf += b"trailer << /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(out, "wb").write(pdf)


main()
