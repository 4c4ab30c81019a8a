"""The compiled core of the Python package, built by the project's CMake.

Only the extension goes through here; the package metadata is in
pyproject.toml."""

import os
import pathlib
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

top = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # The CMake build goes to a temporary directory, not into the source
        # tree (which may be read-only, or another build's).
        with tempfile.TemporaryDirectory(prefix="tonguescan-pip-") as scratch:
            self._build_in(ext, pathlib.Path(scratch) / "cmake")

    def _build_in(self, ext, build):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        subprocess.run(["cmake", "-S", str(top), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTONGUESCAN_BUILD_TESTS=OFF", "-DTONGUESCAN_BUILD_BENCH=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(build), "--target", "tonguescan_core", "-j", jobs], check=True)
        built = next((build / "python" / "tonguescan").glob("_core*.so"), None)
        if built is None:
            raise RuntimeError("the CMake build made no _core module: are pybind11-dev and python3-dev installed?")
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


# setuptools' own build and metadata directories go there too: pip install .
# leaves the source tree as it was.
scratch_base = pathlib.Path(tempfile.gettempdir()) / f"tonguescan-setup-{os.getuid()}"
scratch_base.mkdir(exist_ok=True)
setup(ext_modules=[Extension("tonguescan._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": str(scratch_base / "build")}, "egg_info": {"egg_base": str(scratch_base)}})
