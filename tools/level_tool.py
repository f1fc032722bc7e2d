"""The level tool (tools/make-levels) as a module, for the other content
tools that lay tracks out the way it does. The tool's file has no .py
ending, so it is loaded from its path rather than imported."""
import os
import sys
import types

MAKE_LEVELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-levels")


def load_make_levels():
    if "make_levels" in sys.modules:
        return sys.modules["make_levels"]
    module = types.ModuleType("make_levels")
    module.__file__ = MAKE_LEVELS
    # Registered before it runs, as an import would be, so its dataclasses
    # and pickling can find their module.
    sys.modules["make_levels"] = module
    with open(MAKE_LEVELS) as f:
        code = compile(f.read(), MAKE_LEVELS, "exec")
    try:
        exec(code, module.__dict__)
    except BaseException:
        del sys.modules["make_levels"]
        raise
    return module
