#!/usr/bin/env python3
"""The man pages keep in step with --help: every option and environment
variable that a program's --help names is in its man page, and every option
the man page names is in --help. --help and --version run without a display;
a wrong command line is a usage error (exit 2).
Usage: manpages_test.py GLYPHSAFE GLYPHSAFE-CLI MANDIR"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])(?![\w-])")
ENVVAR = re.compile(r"\b([A-Z][A-Z0-9]*_[A-Z0-9_]+|DISPLAY|LANG|LANGUAGE)\b")


def run(args, code=0):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=20)
    assert r.returncode == code, f"{args}: exit {r.returncode}, wanted {code}: {r.stdout}{r.stderr}"
    return r.stdout + r.stderr


def man_text(path):
    with open(path) as f:
        roff = f.read()
    # Roff's escapes that stand in options: "\-" is a hyphen, "\c" joins.
    return roff.replace("\\-", "-").replace("\\c", "")


def options(text):
    return set(OPTION.findall(text))


def main():
    glyphsafe, cli, mandir = sys.argv[1:4]
    failures = []

    # The desktop program without a display.
    assert run([glyphsafe, "--version"]).startswith("glyphsafe 1.")
    for wrong in (["--no-such-option"], ["--headless"], ["--pipe"]):
        assert "Try 'glyphsafe --help'" in run([glyphsafe, *wrong], code=2), wrong

    helps = {
        "glyphsafe.1": [run([glyphsafe, "--help"])],
        "glyphsafe-cli.1": [run([cli, "--help"]), run([cli, "encode", "--help"]), run([cli, "decode", "--help"])],
    }
    scanformats = ["BMP", "PNG", "TIFF", "JPEG", "PNM", "PDF"]
    for word in scanformats:
        if word not in helps["glyphsafe.1"][0]:
            failures.append(f"glyphsafe --help does not name the scan format {word}")
    for page, texts in helps.items():
        man = man_text(os.path.join(mandir, page))
        helptext = "\n".join(texts)
        for opt in sorted(options(helptext)):
            if not re.search(r"(?<![\w-])" + re.escape(opt) + r"(?![\w-])", man):
                failures.append(f"{page}: no {opt}, which --help names")
        for opt in sorted(options(man)):
            if opt not in options(helptext):
                failures.append(f"{page}: names {opt}, which --help does not")
        for var in sorted(set(ENVVAR.findall(helptext))):
            if var not in man.split(".SH ENVIRONMENT", 1)[-1]:
                failures.append(f"{page}: no {var} under ENVIRONMENT, which --help names")
    glyphsafe_man = man_text(os.path.join(mandir, "glyphsafe.1")).split(".SH ENVIRONMENT", 1)[1].split(".SH", 1)[0]
    for var in sorted(set(ENVVAR.findall(glyphsafe_man))):
        if var not in helps["glyphsafe.1"][0]:
            failures.append(f"glyphsafe.1: {var} under ENVIRONMENT, which --help does not name")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("man pages and --help agree")


if __name__ == "__main__":
    main()
