# SPDX-License-Identifier: BSD-3-Clause
"""pip's build of the package from the source tree. The version is the
project's one, project(capbridge VERSION ...) in the top CMakeLists.txt; it
reaches capbridge/_version.py through the template the CMake build fills in
too."""

import pathlib
import re

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent.parent / "CMakeLists.txt"


def project_version():
    match = re.search(r"^project\(capbridge VERSION ([0-9.]+)", PROJECT.read_text(), re.MULTILINE)
    if not match:
        raise SystemExit(f"setup.py: no project(capbridge VERSION ...) in {PROJECT}")
    return match.group(1)


VERSION = project_version()


class BuildWithVersion(build_py):
    def run(self):
        super().run()
        text = (HERE / "_version.py.in").read_text()
        text = text.replace("@PROJECT_VERSION@", VERSION)
        text = text.replace("@PROJECT_VERSION_MAJOR@", VERSION.split(".")[0])
        pathlib.Path(self.build_lib, "capbridge", "_version.py").write_text(text)


setup(version=VERSION, cmdclass={"build_py": BuildWithVersion})
