"""The command line every asset generator shares.

    make_X.py --list      the names of the files it writes, one a line,
                          relative to the output folder (the build reads them)
    make_X.py OUT_DIR     writes them into OUT_DIR

run() checks that the files written are the ones listed, so the build's
idea of a generator's outputs cannot drift from what it really writes.
Plain Python: no cairo, no numpy, so listing is quick.
"""
import os
import sys


def run(outputs, make, usage):
    """outputs: the file names; make(out_dir) writes them."""
    args = sys.argv[1:]
    if args == ["--list"]:
        for name in outputs:
            print(name)
        return
    if len(args) != 1 or args[0].startswith("-"):
        sys.exit("usage: %s\n       %s --list" % (usage, os.path.basename(sys.argv[0])))
    out = args[0]
    os.makedirs(out, exist_ok=True)
    make(out)
    missing = [n for n in outputs if not os.path.isfile(os.path.join(out, n))]
    if missing:
        sys.exit("%s did not write %s" % (os.path.basename(sys.argv[0]), ", ".join(missing)))
