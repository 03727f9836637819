#!/usr/bin/python3
"""Makes the Windows faces the panel names, Arial and Courier New, for a wine prefix that has
none: Liberation Sans and Liberation Mono (fonts-liberation2, which the Linux suite measures)
have their metrics, and take their names here.
    windows-faces.py FOLDER"""
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

LIBERATION = Path("/usr/share/fonts/truetype/liberation2")
FACES = {"Liberation Sans": "Arial", "Liberation Mono": "Courier New"}
STYLES = ("Regular", "Bold", "Italic", "BoldItalic")


def main() -> None:
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for liberation, windows in FACES.items():
        for style in STYLES:
            font = TTFont(
                LIBERATION / f"{liberation.replace(' ', '')}-{style}.ttf", recalcTimestamp=False
            )
            for record in font["name"].names:
                text = record.toUnicode()
                # The family, the full, the unique and the PostScript names.
                text = text.replace(liberation, windows)
                text = text.replace(liberation.replace(" ", ""), windows.replace(" ", ""))
                record.string = text
            font.save(folder / f"{windows.replace(' ', '')}-{style}.ttf")


if __name__ == "__main__":
    main()
