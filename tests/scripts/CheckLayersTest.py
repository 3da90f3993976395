#!/usr/bin/env python3
"""The layering check against small trees: each case adds a few files to a clean tree that
passes, and says whether the check must fail and which line its report must begin with."""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE_ROOT, "scripts", "check-layers.py")

# A tree in the shape of ours: the real map and a file or two in each layer, all includes down.
CLEAN_TREE = {
    "common/ProtocolCodes.h": "",
    "helper/TervoHelper.h": '#include "common/ProtocolCodes.h"\n',
    "devicelink/Link.h": '#include "common/ProtocolCodes.h"\n#include "helper/TervoHelper.h"\n',
    "service/platform/Event.h": "#include <cstdint>\n",
    "service/core/Queue.h": '#include "platform/Event.h"\n',
    "service/client/Session.cpp": '#include "core/Queue.h"\n#include "common/ProtocolCodes.h"\n',
    "service/include/TervoSrv.h": "",
    "service/ServiceGlobals.cpp": '#include "client/Session.cpp"\n',
    "tray/Dialog.cpp": '#include "TervoSrv.h"\n#include "tray/Dialog.h"\n',
    "tray/Dialog.h": "",
    "suite/settings/Settings.h": '#include "common/ProtocolCodes.h"\n',
    "suite/data/Record.h": '#include "settings/Settings.h"\n',
    "suite/tools/tuner/program/Builder.h": "#include <QString>\n",
    "suite/tools/config/items/Item.h": "",
    "suite/client/Client.h": '#include "data/Record.h"\n',
    "suite/framework/CTervoTool.h": '#include "client/Client.h"\n',
    "suite/plot/Curve.h": "",
    "suite/tools/tuner/ToolTuner.h": ('#include "framework/CTervoTool.h"\n'
                                      '#include "tools/tuner/program/Builder.h"\n'
                                      '#include "plot/Curve.h"\n'),
    "suite/tools/scope/ToolScope.h": '#include <framework/CTervoTool.h>\n',
    "suite/shell/launcher/MainLauncher.h": ('#include "tools/scope/ToolScope.h"\n'
                                            '#include "tools/tuner/ToolTuner.h"\n'),
    "suite/app/main.cpp": '#include "shell/launcher/MainLauncher.h"\n',
    "sim/Controller.cpp": ('#include "sim/Controller.h"\n#include "data/Record.h"\n'
                           '#include "tools/config/items/Item.h"\n#include "devicelink/Link.h"\n'),
    "sim/Controller.h": "",
    "sim/motion/Axis.cpp": '#include "sim/Controller.h"\n',
    "helpviewer/main.cpp": '#include "common/ProtocolCodes.h"\n',
    "tests/suite/AnyTest.cpp": '#include "shell/launcher/MainLauncher.h"\n#include "sim/Controller.h"\n',
    "build/test/generated.cpp": '#include "suite/shell/launcher/MainLauncher.h"\n',
}

# (name, files added to the clean tree, the first line of the report or None when it passes)
CASES = [
    ("the clean tree passes", {}, None),
    ("a quoted include up the suite's map",
     {"suite/data/Bad.h": '#include "framework/CTervoTool.h"\n'},
     'suite/data/Bad.h:1: #include "framework/CTervoTool.h": library data includes from framework, above it'),
    ("an angle include up the suite's map",
     {"suite/client/Bad.h": "// why\n#include <framework/CTervoTool.h>\n"},
     "suite/client/Bad.h:2: #include <framework/CTervoTool.h>: library client includes from framework, above it"),
    ("a tool including another tool",
     {"suite/tools/scope/Bad.h": '#include "tools/tuner/ToolTuner.h"\n'},
     'suite/tools/scope/Bad.h:1: #include "tools/tuner/ToolTuner.h": library tools/scope includes from tools/tuner, beside it'),
    ("an include up the service's layers",
     {"service/core/Bad.h": '#include "client/Session.cpp"\n'},
     'service/core/Bad.h:1: #include "client/Session.cpp": layer core includes from client, above it'),
    ("the simulator including a launcher header",
     {"sim/Bad.cpp": '#include "shell/launcher/MainLauncher.h"\n'},
     'sim/Bad.cpp:1: #include "shell/launcher/MainLauncher.h": sim may not include from suite/shell/launcher'),
    ("common including the service",
     {"common/Bad.h": '#include "service/core/Queue.h"\n'},
     'common/Bad.h:1: #include "service/core/Queue.h": common may not include from service/core'),
    ("the tray including the service's insides",
     {"tray/Bad.cpp": '#include "service/core/Queue.h"\n'},
     'tray/Bad.cpp:1: #include "service/core/Queue.h": tray may not include from service/core'),
    ("a suite folder that is no library",
     {"suite/widgets/W.cpp": ""},
     "suite/widgets/W.cpp: not placed by the layers: suite/widgets is in no library of layers.map"),
    ("a file directly in suite/tools",
     {"suite/tools/Loose.cpp": ""},
     "suite/tools/Loose.cpp: not placed by the layers: suite/tools is in no library of layers.map"),
    ("a top folder the map does not name",
     {"gadgets/Gadget.cpp": ""},
     "gadgets/Gadget.cpp: not placed by the layers: its top folder 'gadgets' is not in layers.map"),
    ("a service folder that is no layer",
     {"service/extras/X.cpp": ""},
     "service/extras/X.cpp: not placed by the layers: service/extras is no layer of layers.map"),
    ("a folder cycle shows its closing include first",
     {"suite/shell/launcher/Back.h": '#include "shell/dialogs/D.h"\n',
      "suite/shell/dialogs/D.h": '#include "shell/launcher/MainLauncher.h"\n'},
     'suite/shell/dialogs/D.h:1: #include "shell/launcher/MainLauncher.h": closes a folder cycle '
     "suite/shell/dialogs -> suite/shell/launcher -> suite/shell/dialogs"),
]


def load_script():
    spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-layers-")
        shutil.copy(os.path.join(SOURCE_ROOT, "layers.map"), self.root)
        self.write(CLEAN_TREE)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, files):
        for relative, text in files.items():
            path = os.path.join(self.root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)

    def run_script(self):
        return subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)

    def test_each_case_fails_with_its_offence_on_the_first_line(self):
        for name, files, first_line in CASES:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.write(files)
                result = self.run_script()
                if first_line is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertEqual(result.stdout.splitlines()[0], first_line)

    def test_a_cycle_is_told_in_a_few_lines_however_many_includes_it_has(self):
        many = {"suite/shell/launcher/L%d.h" % n: '#include "shell/dialogs/D.h"\n'
                for n in range(40)}
        many["suite/shell/dialogs/D.h"] = '#include "shell/launcher/MainLauncher.h"\n'
        self.write(many)
        lines = self.run_script().stdout.splitlines()
        self.assertLessEqual(len(lines), 4, "\n".join(lines))
        self.assertIn("(and 39 more)", lines[-1])

    def test_the_suite_build_and_the_script_read_the_same_libraries(self):
        # The build adds the suite's folders from the map; each library folder named there must
        # exist in the real tree with a CMakeLists.txt (tools/* is every tool folder).
        layers = load_script().LayerMap(os.path.join(SOURCE_ROOT, "layers.map"))
        for folder, _, library in layers.suite:
            if folder == "tools/*":
                continue
            with self.subTest(library):
                self.assertTrue(os.path.isfile(os.path.join(SOURCE_ROOT, "suite", folder,
                                                            "CMakeLists.txt")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
