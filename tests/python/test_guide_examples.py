"""The guide's fitting example (docs/python.md), run as a reader would run it
on the shipped chamber: the values its comments show are the module's."""
import os
import pathlib
import re

import chamber
from conftest import CTR

GUIDE = pathlib.Path(__file__).parents[2] / "docs" / "python.md"


def fitting_example():
    """The code of the "Fitting" section, and the values it shows: the
    expressions with a literal after "# " (any words after it dropped)."""
    text = GUIDE.read_text()
    section = text[text.index("## Fitting"):]
    code = section.split("```python\n")[1].split("```")[0]
    shown = re.findall(r"^(result\.\w+)\s+# (\{[^}]*\})", code, re.M)
    return code, shown


def test_the_fitting_example_shows_what_the_module_gives(tmp_path):
    code, shown = fitting_example()
    assert len(shown) == 2, code
    namespace = {"chamber": chamber}
    os.chdir(tmp_path)  # report("fit.png") writes here
    exec(code.replace('"0.ctr"', repr(str(CTR))), namespace)
    for expression, value in shown:
        assert repr(eval(expression, namespace)) == value, expression
    assert (tmp_path / "fit.png").stat().st_size > 0
