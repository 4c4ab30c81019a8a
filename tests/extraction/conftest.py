import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def probe():
    path = os.environ.get("EXTRACTION_PROBE")
    if not path or not os.path.exists(path):
        pytest.skip("EXTRACTION_PROBE is not set (run through ctest)")

    def run(*args, check=True):
        r = subprocess.run([path, *map(str, args)], capture_output=True, text=True)
        if check and r.returncode != 0:
            raise AssertionError(f"probe {args} failed: {r.stderr}")
        return r
    return run
