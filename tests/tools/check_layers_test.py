#!/usr/bin/env python3
"""The layering check on small trees: each case is one file with one include,
and whether the check must refuse it.

    check_layers_test.py CHECK_LAYERS_PY
"""
import contextlib
import importlib.util
import io
import pathlib
import sys
import tempfile

CASES = [
    # (file, include, refused)
    ("acquisition/send_mode.cpp", "drivers/family_i/portable/scan_work_record.h", True),
    ("readout/multi_device.h", "drivers/family_i/portable/scan_decoder.h", True),
    ("app/main_win.cpp", "drivers/frame/driver_frame.h", True),
    ("core/shell/shell.cpp", "lancab/lancab.h", True),
    ("views/yt/yt.cpp", "tools/uidriver/uidriver.h", True),
    ("common/a.cpp", "a.h", True),
    ("core/model/model.cpp", "readout/work_stream.h", True),
    ("acquisition/send_mode.cpp", "protocols/scan_work_record.h", False),
    ("readout/multi_device.h", "protocols/scan_work_record.h", False),
    ("app/main_win.cpp", "readout/win/read_tsl_dialog_win.h", False),
    # The drivers themselves build on the protocols and the acquisition's port.
    ("drivers/family_i/portable/scan_decoder.h", "protocols/scan_work_record.h", False),
    ("drivers/family_k/win/borrowed_link_win.cpp", "acquisition/comm_port.h", False),
]


def main(check_path):
    spec = importlib.util.spec_from_file_location("check_layers", check_path)
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    failures = 0
    for file, include, refused in CASES:
        with tempfile.TemporaryDirectory() as root:
            path = pathlib.Path(root, file)
            path.parent.mkdir(parents=True)
            path.write_text(f'#include "{include}"\n', encoding="latin-1")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                result = check.main(root)
        if (result == 1) != refused or (refused and f"{file}:1:" not in out.getvalue()):
            print(f"FAIL: {file} including {include}: expected {'a fault' if refused else 'none'}, got:")
            print(out.getvalue())
            failures += 1
    print(f"{len(CASES) - failures} of {len(CASES)} cases right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
