// A world's state as bytes: every body whole and the contacts of the last
// step, as the rewind history keeps them, so that restoring gives back the
// same bits. The bytes are untrusted when restored: every count and index
// is checked, every number must be finite and every mass and radius one
// the settings accept, all before anything in the world changes.
#include <cmath>
#include <cstring>
#include <memory>

#include "python/world.h"
#include "sandbox/sandbox.h"

using Veruruve::Physics::Box;
using Veruruve::Physics::CollisionBox;
using Veruruve::Physics::CollisionSphere;
using Veruruve::Physics::Contact;
using Veruruve::Physics::PhysicsObject;
using Veruruve::Physics::Sphere;
using Veruruve::Physics::Volume;

namespace chamber_python {
namespace {

// The mark of a state, and its last byte for each layout: '2' holds the
// settings up to the radius (every share is restitution) and balls alone;
// '3' the three shares after them; '4' the three shares and, before each
// body, its shape (VolumeShape, one byte), a box's radius field holding its
// half-size; '5' as '4' with friction after the shares, then the box model
// (one byte), and after each body's shape its rest (asleep, one byte; its
// still steps, 32 bits), and after its record the impulses it keeps for its
// next solve. A state of balls whose shares are all restitution
// is written as '2', so that such states stay the bytes they always were;
// '5' only when there are boxes, or friction or the box model is not the
// default. A '4' state was saved before boxes had a model: it restores with
// the early response it was made with.
constexpr char kMark[7] = {'C', 'H', 'M', 'S', 'T', 'A', 'T'};
constexpr char kWithoutShares = '2', kWithShares = '3', kWithShapes = '4', kWithModel = '5';

struct Writer {
  std::string out;
  template <typename T>
  void put(const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put(const vec3f& v) { put(v.x), put(v.y), put(v.z); }
  void put(const mat4f& m) {
    for (float f : m.m) put(f);
  }
};

struct Reader {
  const std::string& in;
  std::size_t at = 0;
  template <typename T>
  void get(T* value) {
    if (in.size() - at < sizeof *value) bad("it ends early");
    std::memcpy(value, in.data() + at, sizeof *value);
    at += sizeof *value;
  }
  void get(vec3f* v) { get(&v->x), get(&v->y), get(&v->z); }
  void get(mat4f* m) {
    for (float& f : m->m) get(&f);
  }
  // A count of items of at least itemBytes each that the rest can hold.
  std::uint32_t count(std::size_t itemBytes, std::size_t limit, const char* what) {
    std::uint32_t n = 0;
    get(&n);
    if (n > limit || n > (in.size() - at) / itemBytes) bad(std::string("bad count of ") + what);
    return n;
  }
  [[noreturn]] static void bad(const std::string& why) {
    throw WorldError(WorldError::kValue, "not a state of this world: " + why);
  }
};

void putBody(Writer& w, const Veruruve::Physics::PhysicsObject& b, float radius) {
  w.put(b.position);
  w.put(b.orientation.w), w.put(b.orientation.x), w.put(b.orientation.y), w.put(b.orientation.z);
  w.put(b.orientation.matrix);
  w.put(b.worldTransform);
  w.put(b.velocity);
  w.put(b.angularVelocity);
  w.put(b.angularMomentum);
  w.put(b.inverseInertia);
  w.put(b.force);
  w.put(b.torque);
  w.put(b.gravity);
  w.put(b.mass);
  w.put(radius);
  w.put(static_cast<std::uint32_t>(b.containerIndices.size()));
  for (std::uint32_t k : b.containerIndices) w.put(k);
}

// Whether --set would accept value for the setting (the step relies on the
// ranges: a subnormal mass overflows it).
bool accepted(int setting, float value) {
  float read = 0;
  std::string why;
  return Veruruve::Tuning::parseValue(setting, Veruruve::Tuning::formatExact(setting, value), &read,
                                      &why) &&
         read == value;
}

bool finite(const vec3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(const mat4f& m) {
  for (float f : m.m)
    if (!std::isfinite(f)) return false;
  return true;
}

// A body the step can take: one NaN or infinity anywhere would spread to
// every later step.
void checkBody(const CollisionSphere& b, std::size_t index) {
  const std::string which = "body " + std::to_string(index);
  const quatf& q = b.orientation;
  if (!finite(b.position) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
      !std::isfinite(q.z) || !finite(q.matrix) || !finite(b.worldTransform) ||
      !finite(b.velocity) || !finite(b.angularVelocity) || !finite(b.angularMomentum) ||
      !finite(b.inverseInertia) || !finite(b.force) || !finite(b.torque) || !finite(b.gravity) ||
      !std::isfinite(b.mass) || !std::isfinite(b.radius))
    Reader::bad(which + " has a number that is not finite");
  if (!accepted(Veruruve::Tuning::kMass, b.mass)) Reader::bad(which + " has a mass out of range");
  if (!accepted(Veruruve::Tuning::kRadius, b.radius))
    Reader::bad(which + " has a " + (b.shape == Veruruve::Physics::Box ? "half-size" : "radius") +
                " out of range");
}

void getBody(Reader& r, CollisionSphere* b, std::size_t rooms) {
  r.get(&b->position);
  r.get(&b->orientation.w), r.get(&b->orientation.x), r.get(&b->orientation.y),
      r.get(&b->orientation.z);
  r.get(&b->orientation.matrix);
  r.get(&b->worldTransform);
  r.get(&b->velocity);
  r.get(&b->angularVelocity);
  r.get(&b->angularMomentum);
  r.get(&b->inverseInertia);
  r.get(&b->force);
  r.get(&b->torque);
  r.get(&b->gravity);
  r.get(&b->mass);
  r.get(&b->radius);
  const std::uint32_t n = r.count(sizeof(std::uint32_t), rooms, "rooms");
  b->containerIndices.resize(n);
  for (std::uint32_t& k : b->containerIndices) {
    r.get(&k);
    // The step indexes the room list with these.
    if (k >= rooms) Reader::bad("room index out of range");
  }
}

// The impulses a body keeps for its next solve: the other party, the
// features, three floats each.
constexpr std::size_t kMemoryBytes = 2 * sizeof(std::uint32_t) + 3 * sizeof(float);

void putMemory(Writer& w, const std::vector<Veruruve::Physics::ContactMemory>& memory) {
  w.put(static_cast<std::uint32_t>(memory.size()));
  for (const Veruruve::Physics::ContactMemory& m : memory) {
    w.put(m.other);
    w.put(m.feature);
    w.put(m.normal), w.put(m.tangent1), w.put(m.tangent2);
  }
}

std::vector<Veruruve::Physics::ContactMemory> getMemory(Reader& r, std::size_t rooms,
                                                        std::size_t bodies) {
  std::vector<Veruruve::Physics::ContactMemory> memory(r.count(kMemoryBytes, SIZE_MAX, "impulses"));
  for (Veruruve::Physics::ContactMemory& m : memory) {
    r.get(&m.other);
    r.get(&m.feature);
    r.get(&m.normal), r.get(&m.tangent1), r.get(&m.tangent2);
    const bool room = (m.other & Veruruve::Physics::kMemoryRoom) != 0;
    const std::uint32_t index = m.other & ~Veruruve::Physics::kMemoryRoom;
    if (index >= (room ? rooms : bodies)) Reader::bad("kept impulse out of range");
    if (!std::isfinite(m.normal) || !std::isfinite(m.tangent1) || !std::isfinite(m.tangent2))
      Reader::bad("a kept impulse is not finite");
  }
  return memory;
}

constexpr std::size_t kContactBytes = 6 * sizeof(float) + 2 * sizeof(std::uint32_t) + 1;

void putContacts(Writer& w, const std::vector<ContactRow>& contacts) {
  w.put(static_cast<std::uint32_t>(contacts.size()));
  for (const ContactRow& c : contacts) {
    w.put(c.point);
    w.put(c.correction);
    w.put(c.body);
    w.put(c.other);
    w.put(static_cast<std::uint8_t>(c.otherIsRoom));
  }
}

std::vector<ContactRow> getContacts(Reader& r, std::size_t bodies, std::size_t rooms) {
  std::vector<ContactRow> contacts(r.count(kContactBytes, SIZE_MAX, "contacts"));
  for (ContactRow& c : contacts) {
    std::uint8_t isRoom = 0;
    r.get(&c.point);
    r.get(&c.correction);
    r.get(&c.body);
    r.get(&c.other);
    r.get(&isRoom);
    if (isRoom > 1 || c.body >= bodies || c.other >= (isRoom ? rooms : bodies))
      Reader::bad("contact out of range");
    if (!finite(c.point) || !finite(c.correction))
      Reader::bad("a contact has a number that is not finite");
    c.otherIsRoom = isRoom == 1;
  }
  return contacts;
}

// Whether the three shares are each restitution, bit for bit.
bool sharesFollow(const Veruruve::Tuning::Settings& settings) {
  using namespace Veruruve::Tuning;
  for (int s : {kReflection, kRecovery, kTransfer}) {
    const float share = settingValue(settings, s);
    if (std::memcmp(&share, &settings.restitution, sizeof share) != 0) return false;
  }
  return true;
}

// The first count settings in force, in table order: passes as a 32-bit
// whole number, the others as floats.
void putSettings(Writer& w, const Veruruve::Tuning::Settings& settings, int count) {
  for (int s = 0; s < count; ++s) {
    if (Veruruve::Tuning::settingInfo(s).integer)
      w.put(static_cast<std::int32_t>(Veruruve::Tuning::settingValue(settings, s)));
    else
      w.put(Veruruve::Tuning::settingValue(settings, s));
  }
}

// Each value must be one --set accepts: the step relies on their ranges.
// Read in table order, restitution before the shares, as set.
Veruruve::Tuning::Settings getSettings(Reader& r, int count) {
  Veruruve::Tuning::Settings settings;
  for (int s = 0; s < count; ++s) {
    float value = 0;
    if (Veruruve::Tuning::settingInfo(s).integer) {
      std::int32_t whole = 0;
      r.get(&whole);
      if (whole < 0 || whole > 1000) Reader::bad("setting out of range");
      value = static_cast<float>(whole);
    } else {
      r.get(&value);
    }
    float read = 0;
    std::string why;
    if (!Veruruve::Tuning::parseValue(s, Veruruve::Tuning::formatExact(s, value), &read, &why) ||
        !(read == value))
      Reader::bad("setting out of range");
    Veruruve::Tuning::setSettingValue(settings, s, value);
  }
  return settings;
}

// Floats and the room count of one body: the least it takes (a box's
// shape byte comes on top).
constexpr std::size_t kBodyBytes = 75 * sizeof(float) + sizeof(std::uint32_t);

}  // namespace

std::string World::state() const {
  Writer w;
  bool boxes = false;
  for (std::size_t i = 0; i < bodies_.size(); ++i) boxes = boxes || bodies_.at(i)->shape == Box;
  const Veruruve::Tuning::Settings& settings = physics_.settings;
  const bool model = boxes || !Veruruve::Tuning::isDefault(settings, Veruruve::Tuning::kFriction) ||
                     settings.boxContacts != Veruruve::Tuning::kBoxContactsRigid;
  const bool shares = model || !sharesFollow(settings);
  w.out.append(kMark, sizeof kMark);
  w.out.push_back(model ? kWithModel : shares ? kWithShares : kWithoutShares);
  w.put(chamberHash_);
  w.put(static_cast<std::uint32_t>(roomCount()));
  w.put(steps_);
  putSettings(w, settings,
              model    ? Veruruve::Tuning::kSettingCount
              : shares ? Veruruve::Tuning::kFriction
                       : Veruruve::Tuning::kReflection);
  if (model) w.put(static_cast<std::uint8_t>(settings.boxContacts));
  w.put(static_cast<std::uint32_t>(bodies_.size()));
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    const Volume& body = *bodies_.at(i);
    if (model) {
      w.put(static_cast<std::uint8_t>(body.shape));
      w.put(static_cast<std::uint8_t>(body.asleep));
      w.put(body.stillSteps);
    }
    if (body.shape == Box)
      putBody(w, body, Sandbox_BoxHalfSize(static_cast<const CollisionBox&>(body)));
    else
      putBody(w, body, static_cast<const CollisionSphere&>(body).radius);
    if (model) putMemory(w, body.contactMemory);
  }
  putContacts(w, ContactRows(*this, physics_.contacts));
  putContacts(w, ContactRows(*this, physics_.stepContacts));
  return w.out;
}

void World::restore(const std::string& bytes) {
  Reader r{bytes};
  if (bytes.size() <= sizeof kMark || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0 ||
      (bytes[sizeof kMark] != kWithoutShares && bytes[sizeof kMark] != kWithShares &&
       bytes[sizeof kMark] != kWithShapes && bytes[sizeof kMark] != kWithModel))
    Reader::bad("it does not start as one");
  const bool withModel = bytes[sizeof kMark] == kWithModel;
  const bool withShapes = withModel || bytes[sizeof kMark] == kWithShapes;
  const bool shares = withShapes || bytes[sizeof kMark] == kWithShares;
  r.at = sizeof kMark + 1;
  std::uint64_t hash = 0;
  std::uint32_t rooms = 0;
  r.get(&hash);
  r.get(&rooms);
  if (hash != chamberHash_ || rooms != roomCount()) Reader::bad("it is of other rooms");
  std::uint64_t steps = 0;
  r.get(&steps);
  Veruruve::Tuning::Settings settings =
      getSettings(r, withModel ? Veruruve::Tuning::kSettingCount
                     : shares  ? Veruruve::Tuning::kFriction
                               : Veruruve::Tuning::kReflection);
  settings.boxContacts = withShapes ? Veruruve::Tuning::kBoxContactsEarly
                                    : physics_.settings.boxContacts;
  if (withModel) {
    std::uint8_t model = 0;
    r.get(&model);
    if (model != Veruruve::Tuning::kBoxContactsRigid &&
        model != Veruruve::Tuning::kBoxContactsEarly)
      Reader::bad("no such box model");
    settings.boxContacts = model;
  }
  const std::uint32_t count = r.count(kBodyBytes, kMaxBodies, "bodies");
  if (count == 0) Reader::bad("it has no ball");
  // Each body read as a ball's record; a box's then takes its motion, made
  // with its half-size.
  std::vector<CollisionSphere> bodies(count);
  std::vector<std::int32_t> shapes(count, Sphere);
  for (std::size_t i = 0; i < count; ++i) {
    if (withShapes) {
      std::uint8_t shape = 0;
      r.get(&shape);
      if (shape != Box && shape != Sphere) Reader::bad("body " + std::to_string(i) + " has no shape");
      shapes[i] = shape;
    }
    std::uint8_t asleep = 0;
    std::uint32_t still = 0;
    if (withModel) {
      r.get(&asleep);
      r.get(&still);
      if (asleep > 1 || (asleep && shapes[i] != Box)) Reader::bad("body " + std::to_string(i) + " cannot sleep");
    }
    getBody(r, &bodies[i], rooms);
    bodies[i].asleep = asleep == 1;
    bodies[i].stillSteps = still;
    if (withModel) bodies[i].contactMemory = getMemory(r, rooms, count);
    bodies[i].shape = shapes[i];
    checkBody(bodies[i], i);
    bodies[i].shape = Sphere;
  }
  std::vector<ContactRow> contacts = getContacts(r, count, rooms);
  std::vector<ContactRow> stepContacts = getContacts(r, count, rooms);
  if (r.at != bytes.size()) Reader::bad("bytes left over");

  // Bodies assigned in place, so arrays taken before keep viewing them.
  bodies_.shrink(std::min<std::size_t>(bodies_.size(), count));
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_ptr<CollisionBox> box;
    if (shapes[i] == Box) {
      Veruruve::Tuning::Settings size;
      size.radius = bodies[i].radius;
      box.reset(Sandbox_MakeBox(vec3f(), size));
      static_cast<PhysicsObject&>(*box) = bodies[i];
    }
    const Volume& body = box ? static_cast<const Volume&>(*box) : bodies[i];
    if (i < bodies_.size())
      bodies_.replace(i, body);
    else
      bodies_.append(body);
  }
  rebuildObjects();
  const auto toContacts = [&](const std::vector<ContactRow>& rows, std::vector<Contact>* out) {
    out->clear();
    for (const ContactRow& row : rows) {
      Contact c;
      c.point = row.point;
      c.correction = row.correction;
      c.body = bodies_.at(row.body);
      c.other = row.otherIsRoom
                    ? static_cast<Veruruve::Physics::Volume*>(physics_.containers[row.other])
                    : bodies_.at(row.other);
      out->push_back(c);
    }
  };
  toContacts(contacts, &physics_.contacts);
  toContacts(stepContacts, &physics_.stepContacts);
  // The bodies carry their own mass and radius, as the history's states do.
  physics_.settings = settings;
  steps_ = steps;
}

}  // namespace chamber_python
