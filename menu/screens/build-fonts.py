#!/usr/bin/env python3
"""Writes the menu's font files: Debian's Roboto faces renamed to the one-face families the
style sheets name, and the icon font as it is.

usage: build-fonts.py OUTDIR BOLD MEDIUM REGULAR LIGHT ICONFONT
"""
import os
import shutil
import sys

from fontTools.ttLib import TTFont

# Family, unique, PostScript and typographic family names all become the one-word family.
RENAMED_IDS = (1, 4, 6, 16)
FACES = (
    ("Roboto-Bold-Velmo.ttf", "RobotoBold"),
    ("Roboto-Medium-Velmo.ttf", "RobotoMedium"),
    ("Roboto-Regular-Velmo.ttf", "RobotoRegular"),
    ("Roboto-Light-Velmo.ttf", "RobotoLight"),
)


def rename(source, target, family):
    font = TTFont(source)
    names = font["name"]
    platforms = {(r.platformID, r.platEncID, r.langID) for r in names.names}
    for name_id in RENAMED_IDS:
        names.removeNames(nameID=name_id)
        for platform_id, encoding_id, language_id in sorted(platforms):
            names.setName(family, name_id, platform_id, encoding_id, language_id)
    # The typographic subfamily would regroup the face under its old family in some matchers.
    names.removeNames(nameID=17)
    tmp = target + ".tmp"
    font.save(tmp)
    os.replace(tmp, target)


def main(argv):
    if len(argv) != 7:
        sys.stderr.write(__doc__)
        return 2
    outdir, sources, icon_font = argv[1], argv[2:6], argv[6]
    os.makedirs(outdir, exist_ok=True)
    for source, (file_name, family) in zip(sources, FACES):
        rename(source, os.path.join(outdir, file_name), family)
    shutil.copyfile(icon_font, os.path.join(outdir, "fontawesome-webfont.ttf"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
