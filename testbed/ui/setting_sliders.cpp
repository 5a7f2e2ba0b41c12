// What each setting's slider covers: the values people tune with, not the
// whole accepted range (an exact value outside it is typed with Ctrl+click),
// on a logarithmic scale where the values tried span decades, with the
// setting's unit and what it is in one line, as docs/physics.md says it.
#include "testbed/ui/ui.h"

using namespace Veruruve::Tuning;

namespace {

// In the order of the settings (tuning.h). Ranges within the accepted ones;
// each holds its default.
const SettingSlider kSliders[] = {
    {-0.2, 0.2, true, "force/step",
     "Force per step along the blended gravity direction; negative pulls up."},
    {0, 2, false, "share",
     "Share of force / mass added to the velocity per step (and of spin to the orientation)."},
    {0, 1, false, "share", "Share of the velocity along a surface that a contact keeps."},
    {0, 1, false, "share", "Sets reflection, recovery and transfer at once."},
    {1, 2, false, "x depth",
     "How far two balls are pushed apart, relative to their depth; a ball leaves a wall by its "
     "depth whatever this is."},
    {0, 100, false, "factor",
     "Factor from a box's contact velocity to its angular momentum (early box response only)."},
    {0, 1, true, "per step", "Force = -damping x velocity after each step."},
    {1, 64, false, "passes", "The most contact passes in one step."},
    {0.01, 10000, true, "mass units", "Mass of every ball: gravity and pushes move it by force / mass."},
    {0.001, 1, true, "units", "Radius of every ball."},
    {0, 1, false, "share", "Share of the speed into a surface that a contact reflects."},
    {0, 1, false, "share",
     "Share of a contact's correction (its depth) taken off the velocity as outward speed."},
    {0, 1, false, "share", "Share of a ball's push passed on to the ball it hits."},
    {0, 2, false, "coefficient",
     "Coulomb friction of a rigid box's contacts: the most sideways impulse per unit of push."},
};
// A setting added without its slider would read past the table.
static_assert(sizeof kSliders / sizeof kSliders[0] == kSettingCount, "one slider per setting");

}  // namespace

const SettingSlider& SettingSlider_Of(int setting) { return kSliders[setting]; }
