"""Where a fit's rollouts run. Every batch goes through run(): by default on
threads of this process, the whole batch handed to C++ in one call that
runs chamber-sim's session once per change with the interpreter lock
released (so the threads fill every core, Python holding the lock only to
build the batch and wrap its result); on any concurrent.futures.Executor
(processes, say), or on a Dask cluster through a dask.distributed Client,
as one such batch per task. A fit's several starts are tasks of the same
executor, each running its rollouts on its own thread. A rollout is a pure
function of the session and its changes, so the results are the same bits
wherever it runs."""
import concurrent.futures
import itertools
import math
import os

import numpy as np

from . import session as _session


def rollouts(session, changes):
    """Rollouts of session with each of changes, in order, on one thread:
    one task of an executor or a cluster, so that a batch costs a few round
    trips rather than one per rollout."""
    return _session.rollouts(session, changes)


def _joined(parts):
    """The results of a batch's chunks, in order, as one batch's result (an
    array, or the positions at the points and the residuals)."""
    if isinstance(parts[0], tuple):
        return tuple(np.concatenate([part[k] for part in parts]) for k in range(len(parts[0])))
    return np.concatenate(parts)


def _chunks(items, count):
    size = max(1, math.ceil(len(items) / count))
    return [items[i:i + size] for i in range(0, len(items), size)]


def is_dask_client(executor):
    """A dask.distributed Client (told by its methods, so that dask is
    imported only by those who use it)."""
    return all(hasattr(executor, name) for name in ("scatter", "gather", "map", "submit"))


class Rollouts:
    """Runs batches of rollouts of one session and counts them."""

    def __init__(self, executor=None, workers=None):
        self.count = 0
        self._executor = executor
        self._dask = is_dask_client(executor) if executor is not None else False
        self._scattered = {}
        if executor is None:
            # The batch call's own threads.
            self._threads = workers or os.cpu_count() or 1
        elif not self._dask and not isinstance(executor, concurrent.futures.Executor):
            raise TypeError("executor must be a concurrent.futures.Executor or a "
                            "dask.distributed Client, not %s" % type(executor).__name__)
        # Tasks per batch: one per worker thread there is.
        if self._dask:
            workers = executor.scheduler_info().get("workers", {})
            self._tasks = max(1, sum(w.get("nthreads", 1) for w in workers.values()))
        elif executor is not None:
            self._tasks = getattr(executor, "_max_workers", None) or os.cpu_count() or 1

    def run(self, session, changes):
        """The fitted body's positions in rollouts of session with each of
        changes (dicts, or a ChangeTable), in order: as session.rollouts
        gives them, whichever runs them."""
        if not isinstance(changes, _session.ChangeTable):
            changes = list(changes)
        self.count += len(changes)
        if len(changes) == 0 or self._executor is None:
            return _session.rollouts(session, changes, getattr(self, "_threads", 1))
        if self._dask:
            # The session goes to every worker once, not with every rollout.
            if id(session) not in self._scattered:
                self._scattered[id(session)] = (session, self._executor.scatter(
                    session, broadcast=True, hash=False))
            sent = self._scattered[id(session)][1]
            chunks = _chunks(changes, self._tasks)
            futures = self._executor.map(rollouts, [sent] * len(chunks), chunks, pure=False)
            return _joined(self._executor.gather(futures))
        chunks = _chunks(changes, self._tasks)
        return _joined(list(self._executor.map(rollouts, itertools.repeat(session), chunks)))

    def map_starts(self, search_start, starts):
        """search_start(*arguments) for each of starts (argument tuples), in
        order, each a task of the executor: on threads of this process (as
        many as the workers, each start's rollouts on its own thread), on
        the executor given, or on the Dask cluster."""
        columns = list(zip(*starts))
        if self._executor is None:
            with concurrent.futures.ThreadPoolExecutor(min(self._threads, len(starts))) as pool:
                return list(pool.map(search_start, *columns))
        if self._dask:
            futures = self._executor.map(search_start, *columns, pure=False)
            return self._executor.gather(futures)
        return list(self._executor.map(search_start, *columns))

    def close(self):
        """Nothing to let go of: the batch call's threads wait for the
        process's next batch, and an executor or client given belongs to
        its giver."""
