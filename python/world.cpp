// A world that owns its rooms and keeps its bodies at fixed addresses.
#include "python/world.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geometry/read_file.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"
#include "tools/chamber-build/chamber.h"

using Veruruve::Physics::CollisionSphere;
using Veruruve::Physics::Contact;
using Veruruve::Physics::Volume;

namespace chamber_python {
namespace {

bool finite(const vec3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// FNV-1a over the container file: a state names the rooms it belongs to.
std::uint64_t hashBytes(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The index of a party of a contact: bodies by their place in the storage,
// rooms by their place in the room list.
std::uint32_t bodyIndex(const World& world, const Volume* body) {
  return static_cast<std::uint32_t>(world.indexOf(body));
}

bool isBody(const World& world, const Volume* party) {
  return world.indexOf(party) < world.bodyCount();
}

std::uint32_t roomIndex(const World& world, const Contact& contact) {
  const auto& rooms = world.physics().containers;
  // The room is among the body's candidates, a handful.
  for (std::uint32_t k : contact.body->containerIndices)
    if (k < rooms.size() && rooms[k] == contact.other) return k;
  for (std::size_t k = 0; k < rooms.size(); ++k)
    if (rooms[k] == contact.other) return static_cast<std::uint32_t>(k);
  return static_cast<std::uint32_t>(rooms.size());
}

}  // namespace

WorldError FileError(const std::string& message, int code, const std::string& path) {
  const bool systemCode = code < kErrorNamedPipe;
  // The reason in chamber-sim's words, once: Python shows the error number
  // and the file name beside it, not the reason.
  WorldError error(WorldError::kOs, message + ": " + FileErrorText(code));
  error.osError = systemCode ? code : EINVAL;
  error.filename = path;
  return error;
}

std::string ReadContainerFile(const std::string& path, const std::string& where) {
  const std::string prefix = where.empty() ? "" : where + ": ";
  // Opened without waiting: a named pipe in the file's place is refused.
  const int fd = OpenFileToRead(path);
  if (fd < 0) {
    // Something there that is no file (a directory, a named pipe) cannot
    // be read; a file that cannot be opened is told as such.
    const int reason = errno;
    throw FileError(prefix + (IsNotRegularFileError(reason) ? "cannot read" : "cannot open") +
                        " container file " + quoted(path),
                    reason, path);
  }
  std::string bytes;
  const bool ok = ReadRest(fd, &bytes);
  const int readError = errno;
  close(fd);
  if (!ok) throw FileError(prefix + "cannot read container file " + quoted(path), readError, path);
  return bytes;
}

std::string BuildContainerBytes(const std::string& description) {
  std::vector<chamber::Problem> problems;
  const chamber::Chamber built = chamber::ParseDescription(description, problems);
  if (problems.empty()) chamber::CheckChamber(built, problems);
  if (!problems.empty()) {
    // chamber-build's messages, the description standing for its file.
    std::string message;
    for (const chamber::Problem& p : problems) {
      if (!message.empty()) message += '\n';
      message += "description:" + std::to_string(p.line) + ": error: " + p.message;
    }
    throw WorldError(WorldError::kValue, message);
  }
  return chamber::ContainerFileBytes(built);
}

World::World(std::shared_ptr<const Chamber> chamber, const vec3f& start, const vec3f& velocity)
    : chamber_(std::move(chamber)) {
  if (!finite(start) || !finite(velocity))
    throw WorldError(WorldError::kValue, "the ball's start and velocity must be finite");
  load();
  CollisionSphere* ball = Sandbox_MakeBall(start);
  ball->velocity = velocity;
  bodies_.append(*ball);
  delete ball;
  rebuildObjects();
}

World::World(const World& other)
    : chamber_(other.chamber_), breakage_(other.breakage_), broken_(other.broken_) {
  load();
  restore(other.state());
}

World::~World() { Veruruve::Physics::destroyContainers(physics_); }

void World::load() {
  const std::string& bytes = chamber_->bytes;
  const ContainerLoadReport report = Containers_LoadMemory(
      physics_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // chamber-sim's words for the same file. A file that breaks off inside a
  // record or skips faces would give a world other than the one it
  // describes: refused. Whole rooms with something odd about the file (none
  // at all, data after the last) are used, with chamber-sim's warning.
  const std::string problem = Containers_Problem(report, chamber_->name);
  if (report.truncated || report.facesSkipped > 0 || (!report.countRead && !report.empty)) {
    Veruruve::Physics::destroyContainers(physics_);
    throw WorldError(WorldError::kValue, problem);
  }
  loadWarning_ = problem;
  chamberHash_ = hashBytes(bytes);
}

void World::rebuildObjects() {
  physics_.objects.resize(bodies_.size());
  for (std::size_t i = 0; i < bodies_.size(); ++i) physics_.objects[i] = bodies_.at(i);
}

std::size_t World::addBall(const vec3f& position, const vec3f& velocity) {
  if (!finite(position) || !finite(velocity))
    throw WorldError(WorldError::kValue, "a ball's position and velocity must be finite");
  std::unique_ptr<CollisionSphere> ball(Sandbox_MakeBall(position, physics_.settings));
  ball->velocity = velocity;
  physics_.objects.push_back(bodies_.append(*ball));
  return bodies_.size() - 1;
}

std::size_t World::addBox(const vec3f& position, const vec3f& velocity, const quatf& orientation) {
  if (!finite(position) || !finite(velocity))
    throw WorldError(WorldError::kValue, "a box's position and velocity must be finite");
  std::unique_ptr<Veruruve::Physics::CollisionBox> box(Sandbox_MakeBox(position, physics_.settings));
  box->velocity = velocity;
  box->orientation = orientation;
  Veruruve::Physics::updateTransforms(*box);
  physics_.objects.push_back(bodies_.append(*box));
  return bodies_.size() - 1;
}

void World::push(const vec3f& force, std::uint64_t body) {
  if (!finite(force)) throw WorldError(WorldError::kValue, "a push must be finite");
  if (body >= bodies_.size())
    // In chamber-sim's words for a --force on a body not there.
    throw WorldError(WorldError::kIndex,
                     "no body " + std::to_string(body) + " (" + std::to_string(bodies_.size()) +
                         (bodies_.size() == 1 ? " body)" : " bodies)"));
  bodies_.at(static_cast<std::size_t>(body))->force += force;
}

void World::set(const Veruruve::Tuning::Change& change) {
  Veruruve::Tuning::Settings next = physics_.settings;
  Veruruve::Tuning::setSettingValue(next, change.setting, change.value);
  Veruruve::Physics::applySettings(physics_, next);
}

Veruruve::Tuning::Change ParseSetting(const std::string& assignment) {
  Veruruve::Tuning::Change change;
  std::string error;
  if (!Veruruve::Tuning::parseAssignment(assignment, &change, &error))
    throw WorldError(WorldError::kValue, error);
  return change;
}

void World::checkFinite() const {
  // Positions and velocities can be written through arrays; a body that
  // is nowhere would make every later step meaningless.
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    const Volume& b = *bodies_.at(i);
    if (!finite(b.position) || !finite(b.velocity))
      throw WorldError(WorldError::kValue, "body " + std::to_string(i) +
                                               " has a position or velocity that is not finite");
    const quatf& q = b.orientation;
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
        !finite(b.angularMomentum))
      throw WorldError(WorldError::kValue,
                       "body " + std::to_string(i) +
                           " has an orientation or angular momentum that is not finite");
  }
}

void World::step(std::uint64_t n) {
  // A box's first broad phase reads its corners through its transform:
  // made again here from its position and orientation, which the arrays may
  // have changed. Left by a step, the transform already is that product, so
  // this changes no bit of a world nobody wrote to.
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    if (bodies_.at(i)->shape == Veruruve::Physics::Box)
      Veruruve::Physics::updateTransforms(*bodies_.at(i));
  for (std::uint64_t i = 0; i < n; ++i) {
    Veruruve::Physics::stepPhysics(physics_);
    Veruruve::Physics::watchBreakage(breakage_, physics_, steps_ + i + 1, &broken_);
  }
  steps_ += n;
}

const std::vector<std::uint32_t>& World::rooms(std::size_t i) const {
  if (i >= bodies_.size())
    throw WorldError(WorldError::kIndex, "body " + std::to_string(i) + " out of range (" +
                                             std::to_string(bodies_.size()) + " bodies)");
  return bodies_.at(i)->containerIndices;
}

std::vector<ContactRow> ContactRows(const World& world, const std::vector<Contact>& contacts) {
  std::vector<ContactRow> rows;
  rows.reserve(contacts.size());
  for (const Contact& contact : contacts) {
    if (!contact.body || !contact.other) continue;
    ContactRow row;
    row.point = contact.point;
    row.correction = contact.correction;
    row.body = bodyIndex(world, contact.body);
    row.otherIsRoom = !isBody(world, contact.other);
    row.other = row.otherIsRoom ? roomIndex(world, contact) : bodyIndex(world, contact.other);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace chamber_python
