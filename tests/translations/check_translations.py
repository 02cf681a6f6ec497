#!/usr/bin/env python3
"""Fails when a text the sources mark for translation has no finished English translation.

Runs lupdate, as the build's update_translations target does, on a copy of the committed .ts
file, so a text added to the sources and not yet translated shows up here. Every translation
must be finished, not empty, and use only the %N place markers of its French source.

usage: check_translations.py LUPDATE SOURCE_DIR
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def main():
    lupdate, source_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    committed = source_dir / "translations" / "quillore_en.ts"
    sources = sorted(str(p) for p in (source_dir / "src").rglob("*") if p.suffix in (".cpp", ".h"))
    with tempfile.TemporaryDirectory() as work:
        ts = pathlib.Path(work) / "quillore_en.ts"
        shutil.copy(committed, ts)
        subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none",
                        "-source-language", "fr", "-tr-function-alias",
                        "QT_TRANSLATE_NOOP+=MENU_TEXT", *sources, "-ts", str(ts)], check=True)
        root = ET.parse(ts).getroot()
    problems = []
    count = 0
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            count += 1
            source = message.findtext("source") or ""
            translation = message.find("translation")
            text = translation.text or "" if translation is not None else ""
            where = f"{name}: {source!r}"
            if translation is None or translation.get("type") in ("unfinished", "vanished",
                                                                    "obsolete"):
                problems.append(f"not translated ({translation.get('type') if translation is not None else 'missing'}): {where}")
            elif not text.strip():
                problems.append(f"empty translation: {where}")
            elif not set(re.findall(r"%\d", text)) <= set(re.findall(r"%\d", source)):
                problems.append(f"place markers not in the source: {where} -> {text!r}")
    if problems:
        print("\n".join(problems))
        print(f"{len(problems)} of {count} texts need work: translate them in {committed} "
              "(cmake --build build --target update_translations adds new ones)")
        return 1
    if count == 0:
        print("no translatable texts found: lupdate read nothing")
        return 1
    print(f"{count} texts, every one translated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
