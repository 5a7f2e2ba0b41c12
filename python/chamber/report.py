"""A fit's picture: the recorded and the fitted trajectory, coordinate by
coordinate over time, and the distance between them beside the band of the
recording's noise (what a perfect fit would leave)."""
import numpy as np


def draw_report(result, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    times = result.times
    figure, (paths, residual) = plt.subplots(
        2, 1, figsize=(8, 6), sharex=True, gridspec_kw={"height_ratios": [3, 1.4]})
    colours = {"x": "tab:red", "y": "tab:green", "z": "tab:blue"}
    for axis, name in enumerate("xyz"):
        paths.plot(times, result.recorded[:, axis], ".", color=colours[name], markersize=3,
                   label="%s recorded" % name)
        paths.plot(times, result.fitted[:, axis], "-", color=colours[name], linewidth=1,
                   label="%s fitted" % name)
    paths.set_ylabel("position (units)")
    paths.legend(ncol=3, fontsize="small")
    fitted = ", ".join("%s %.4g" % (name, value) for name, value in result.settings.items()
                       if name not in result.unknown)
    paths.set_title("%s: %s" % (result.recording_name, fitted or "start"), fontsize="medium")
    distance = np.linalg.norm(result.fitted - result.recorded, axis=1)
    residual.axhspan(0, result.noise, color="tab:green", alpha=0.2, linewidth=0,
                     label="the recording's noise %.3g" % result.noise)
    residual.axhline(result.tolerance * result.noise, color="tab:green", linestyle="--",
                     linewidth=1, label="%g times the noise" % result.tolerance)
    residual.plot(times, distance, "-", color="black", linewidth=1, label="residual")
    residual.set_ylabel("residual (units)")
    residual.set_xlabel("time (s)")
    residual.legend(fontsize="x-small", loc="upper right")
    residual.set_title("rms %.3g units over %d points after %d rollouts: %s"
                       % (result.rms, result.points, result.rollouts, result.verdict),
                       fontsize="small")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
