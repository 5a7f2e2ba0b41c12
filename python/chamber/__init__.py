"""The chamber's physics from Python: worlds stepped from Python with their
state as numpy arrays, chamber-sim's runs as a function, and fits of the
settings that reproduce a recorded trajectory.

The physics lives in the compiled module chamber.chamber; its names are the
package's own (chamber.World, chamber.simulate, chamber.run_many, ...).
"""
from . import chamber as _compiled
from .chamber import MAX_BODIES, World, _world_from_pickle, run_many, simulate

__doc__ = _compiled.__doc__ + "\n\n" + __doc__

# The compiled names read as the package's own, as they did when the
# package was the compiled module alone.
for _name in ("World", "run_many", "simulate", "_world_from_pickle"):
    try:
        getattr(_compiled, _name).__module__ = __name__
    except (AttributeError, TypeError):
        pass
del _name




def __getattr__(name):
    # The fit (and numpy, scipy, cmaes and Dask with it) is imported when
    # first asked for, so that `import chamber` stays quick.
    if name in ("fit", "FitResult", "RecordingCut"):
        from . import fitting
        return getattr(fitting, name)
    if name in ("read_session", "SessionOptions"):
        from . import session
        return getattr(session, name)
    raise AttributeError("module 'chamber' has no attribute %r" % name)


__all__ = ["MAX_BODIES", "FitResult", "RecordingCut", "SessionOptions", "World", "fit",
           "read_session", "run_many", "simulate"]
