#!/usr/bin/env python3
"""`cmake --install` of a build into a temporary prefix: the files land where a
desktop looks for them, the installed binaries run, and the program keeps its
settings where the user may write them.

Usage: test_install.py BUILD_DIR
"""

import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = ""
# Sanitizer builds on a loaded machine start slowly: limits for "must happen".
START_LIMIT_S = 60
EXIT_LIMIT_S = 30
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DESKTOP_KEYS = {
    "Type": "Application",
    "Exec": "vk-divor",
    "Icon": "vk-divor",
    "Terminal": "false",
}
SETTINGS_NAME = "VK-Divor.ini"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    assert lines[0] == "[Desktop Entry]", lines[0]
    for line in lines[1:]:
        if line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def private_mounts_work():
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           capture_output=True)
    return probe.returncode == 0


def read_only(folder, command):
    """`command` run with `folder` mounted read-only, seen by it alone."""
    mount = ('mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"')
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", mount, folder] + command


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="install-test-", dir=BUILD_DIR)
        cls.prefix = os.path.join(cls.scratch, "prefix")
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_binaries_data_desktop_entry_and_icons_are_where_a_desktop_looks(self):
        for name in ("vk-divor", "vk-sim"):
            self.assertTrue(os.access(self.path("bin", name), os.X_OK), name)
        self.assertEqual(png_size(self.path("share", "vk-divor", "logo.png")), (180, 44))
        for size in ICON_SIZES:
            icon = self.path("share", "icons", "hicolor", f"{size}x{size}", "apps", "vk-divor.png")
            self.assertEqual(png_size(icon), (size, size), icon)

        entry_path = self.path("share", "applications", "vk-divor.desktop")
        entry = desktop_entry(entry_path)
        for key, value in DESKTOP_KEYS.items():
            self.assertEqual(entry.get(key), value, key)
        for key in ("Name", "Comment", "Categories"):
            self.assertTrue(entry.get(key), key)
        validator = shutil.which("desktop-file-validate")
        self.assertIsNotNone(validator, "desktop-file-validate missing: ./scripts/install-deps.sh")
        result = subprocess.run([validator, entry_path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_installed_simulator_runs(self):
        result = subprocess.run([self.path("bin", "vk-sim"), "--help"], capture_output=True,
                                text=True, timeout=EXIT_LIMIT_S)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("--tcp-port", result.stdout)

    def test_monitor_service_names_the_installed_program_and_its_configuration(self):
        unit = self.path("lib", "systemd", "system", "vk-divor-monitor@.service")
        with open(unit, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("\nExecStart=" + self.path("bin", "vk-divor") + " monitor --config %d/config\n",
                      text)
        self.assertIn("\nLoadCredential=config:/etc/vk-divor/%i.ini\n", text)
        self.assertTrue(os.path.isfile(self.path("share", "doc", "vk-divor", "monitor.ini.example")))

    def test_installed_program_keeps_its_settings_in_the_config_folder(self):
        home = Home(self.scratch, "installed")
        run_program(self, [self.path("bin", "vk-divor")], home)
        self.assertIn("Panel width", home.settings_text())
        self.assertEqual(settings_files_under(self.prefix), [])

    def test_installed_program_on_a_read_only_prefix(self):
        if not private_mounts_work():
            self.skipTest("no private mount namespace here")
        home = Home(self.scratch, "read-only")
        run_program(self, read_only(self.prefix, [self.path("bin", "vk-divor")]), home)
        self.assertIn("Panel width", home.settings_text())


class Portable(unittest.TestCase):
    """The program run from a folder of its own, as it was built or unpacked."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="portable-test-", dir=BUILD_DIR)
        self.folder = os.path.join(self.scratch, "program")
        os.mkdir(self.folder)
        self.program = os.path.join(self.folder, "vk-divor")
        built = os.path.join(BUILD_DIR, "vk-divor")
        try:
            os.link(built, self.program)
        except OSError:
            shutil.copy2(built, self.program)
        self.own_settings = os.path.join(self.folder, SETTINGS_NAME)

    def tearDown(self):
        os.chmod(self.folder, 0o755)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_read_only_folder_sends_the_settings_to_the_config_folder(self):
        if not private_mounts_work():
            self.skipTest("no private mount namespace here")
        home = Home(self.scratch, "user")
        run_program(self, read_only(self.folder, [self.program]), home)
        self.assertIn("Panel width", home.settings_text())
        self.assertFalse(os.path.exists(self.own_settings))

    def test_folder_the_user_may_write_to_keeps_the_settings_next_to_the_program(self):
        # The mode says no, but these tests run as root, who may write there:
        # the program asks the system, as its writes will.
        home = Home(self.scratch, "user")
        home.seed_settings(self.own_settings)
        os.chmod(self.folder, 0o555)
        may_write = os.access(self.folder, os.W_OK)
        run_program(self, [self.program], home)
        written = self.own_settings if may_write else home.settings_path
        self.assertIn("Panel width", read_text(written))


class Home:
    """A user's home and configuration folder, with settings that point the
    program at a TCP server of the test (its connection tells that the program
    is up)."""

    def __init__(self, scratch, name):
        self.home = os.path.join(scratch, name)
        self.config = os.path.join(self.home, ".config")
        self.settings_path = os.path.join(self.config, "K-ZIR", "VK-Divor", SETTINGS_NAME)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.server.settimeout(START_LIMIT_S)
        port = self.server.getsockname()[1]
        os.makedirs(os.path.dirname(self.settings_path))
        self.seed = (f'[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = "127.0.0.1"\r\n'
                     f'PORT NUMBER = "{port}"\r\n\r\n')
        self.seed_settings(self.settings_path)

    def seed_settings(self, path):
        with open(path, "w", encoding="latin-1") as f:
            f.write(self.seed)

    def environment(self):
        return dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                    QT_QPA_PLATFORM="offscreen")

    def settings_text(self):
        return read_text(self.settings_path)


def run_program(test, command, home):
    """Starts the program, waits until it connects to the test's server, ends it
    with SIGTERM (which closes the window as the user would) and expects exit 0."""
    program = subprocess.Popen(command, env=home.environment(), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        with home.server, home.server.accept()[0]:
            program.send_signal(signal.SIGTERM)
            output = program.communicate(timeout=EXIT_LIMIT_S)[0]
    except socket.timeout:
        program.kill()
        output = program.communicate()[0].decode(errors="replace")
        test.fail("the program did not connect to the server its settings name:\n" + output)
    except subprocess.TimeoutExpired:
        program.kill()
        program.communicate()
        test.fail("the program did not end on SIGTERM")
    test.assertEqual(program.returncode, 0, output.decode(errors="replace"))


def read_text(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def settings_files_under(folder):
    return [os.path.join(root, name) for root, _, names in os.walk(folder)
            for name in names if name == SETTINGS_NAME]


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
