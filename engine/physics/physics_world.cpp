#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/convex_pair_algorithm.h"
#include "engine/physics/dynamics_world.h"
#include "engine/physics/joint.h"
#include "engine/physics/mesh_contact_algorithm.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

// Bullet reports a contact on a triangle's edge with the edge's normal,
// even where the neighbouring triangle continues the surface; a body
// sliding over the mesh then hits every seam. Turn such contacts to the
// surface normal, for meshes that carry edge info (MeshCollider's
// smoothSeams).
bool SmoothMeshSeams(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                     const btCollisionObjectWrapper* b, int partB, int indexB) {
    if (b->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(point, b, a, partB, indexB);
    else if (a->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(point, a, b, partA, indexA);
    return false;
}

// How one side of a candidate pair takes part in the simulation.
struct Party {
    const Rigidbody* body = nullptr;
    bool trigger = false;
    bool dynamic = false;
};

Party PartyOf(const btCollisionObject& object) {
    Party party;
    if (object.getUserIndex() == bullet_tags::kBody) {
        const auto* body = static_cast<const Rigidbody*>(object.getUserPointer());
        party.body = body;
        party.dynamic = !body->isKinematic();
    } else {
        const auto* collider = static_cast<const Collider*>(object.getUserPointer());
        party.body = collider->attachedRigidbody();
        party.trigger = collider->isTrigger();
    }
    return party;
}

bool SamePose(Vector3 p, Quaternion q, Vector3 lastP, Quaternion lastQ) {
    // Loose enough to absorb round-off of a world pose written through a
    // parent chain and read back.
    constexpr float kPositionTolerance = 1e-5f;
    constexpr float kRotationTolerance = 1e-6f;
    const Vector3 d = p - lastP;
    if (std::fabs(d.x) > kPositionTolerance || std::fabs(d.y) > kPositionTolerance ||
        std::fabs(d.z) > kPositionTolerance)
        return false;
    const float dot = std::fabs(q.x * lastQ.x + q.y * lastQ.y + q.z * lastQ.z + q.w * lastQ.w);
    return dot >= 1.0f - kRotationTolerance;
}

Vector3 ComponentAbs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
Vector3 ComponentMul(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// World pose of a collider's shape: its transform moved by the scaled centre.
void ShapePose(const Collider& collider, Vector3 center, Vector3& position, Quaternion& rotation) {
    const Transform* t = collider.transform();
    rotation = t->rotation();
    position = t->position() + rotation * ComponentMul(center, t->lossyScale());
}

int DepthOf(const Transform& t) {
    int depth = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++depth;
    return depth;
}

float DampingFromDrag(float drag) {
    // Bullet scales velocity by (1 - damping)^dt; drag asks for e^(-drag dt).
    if (!(drag > 0.0f)) return 0.0f;
    return std::clamp(1.0f - std::exp(-drag), 0.0f, 1.0f);
}

}  // namespace

// Bullet's solver grows its scratch arrays to the most contacts a step has
// seen, one reallocation at a time. Room for a busy scene up front keeps
// the growth out of play.
class PreparedSolver : public btSequentialImpulseConstraintSolver {
public:
    PreparedSolver() {
        constexpr int kContacts = 1024;
        m_tmpSolverBodyPool.reserve(256);
        m_tmpSolverContactConstraintPool.reserve(kContacts);
        m_tmpSolverContactFrictionConstraintPool.reserve(2 * kContacts);
        m_tmpSolverContactRollingFrictionConstraintPool.reserve(kContacts);
        m_tmpSolverNonContactConstraintPool.reserve(256);
        m_orderTmpConstraintPool.reserve(kContacts);
        m_orderNonContactConstraintPool.reserve(256);
        m_orderFrictionConstraintPool.reserve(2 * kContacts);
        m_tmpConstraintSizesPool.reserve(256);
    }
};

// Decides which broadphase pairs reach the narrowphase: the layer matrix
// first, then the kinds of the two parties. The broadphase asks again for
// every overlap of a moving object, step after step, so each object carries
// its party in its spare user fields (see StoreParty).
struct PhysicsWorld::OverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override {
        if (!(proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) ||
            !(proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask))
            return false;
        const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        const int pa = a->getUserIndex2(), pb = b->getUserIndex2();
        const bool bodyA = pa & kPartyHasBody, bodyB = pb & kPartyHasBody;
        if (bodyA && bodyB && a->getUserIndex3() == b->getUserIndex3()) return false;  // parts of one body
        if (!bodyA && !bodyB) return false;                                            // static against static
        if ((pa | pb) & kPartyTrigger) return true;
        return (pa | pb) & kPartyDynamic;  // kinematic and static never collide
    }
};

void PhysicsWorld::StoreParty(btCollisionObject& object) {
    const Party party = PartyOf(object);
    object.setUserIndex2((party.body ? kPartyHasBody : 0) | (party.trigger ? kPartyTrigger : 0) |
                         (party.dynamic ? kPartyDynamic : 0));
    object.setUserIndex3(party.body ? party.body->serial_ : 0);
}

namespace {

btDefaultCollisionConstructionInfo CollisionConstruction() {
    btDefaultCollisionConstructionInfo info;
    info.m_customCollisionAlgorithmMaxElementSize = MeshContactAlgorithmSize();
    return info;
}

}  // namespace

PhysicsWorld::PhysicsWorld()
    : configuration_(std::make_unique<btDefaultCollisionConfiguration>(CollisionConstruction())),
      dispatcher_(std::make_unique<btCollisionDispatcher>(configuration_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<PreparedSolver>()),
      filter_(std::make_unique<OverlapFilter>()),
      world_(std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                             configuration_.get())) {
    if (!RegisterMeshContacts(*dispatcher_)) Log::Error("PhysicsWorld: mesh contacts left to Bullet's own algorithm");
    convexPairs_ = RegisterConvexPairs(*dispatcher_);
    if (!convexPairs_) Log::Error("PhysicsWorld: convex pairs left to Bullet's own algorithm");
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    gContactAddedCallback = SmoothMeshSeams;
    world_->setGravity(ToBullet(gravity_));
    // Statics are moved only through SyncBeforeStep, which updates their bounds.
    world_->setForceUpdateAllAabbs(false);
    layerMasks_.fill(0xFFFFFFFFu);
    bodies_.reserve(64);
    bullets_.reserve(64);
    colliders_.reserve(128);
    statics_.reserve(128);
}

PhysicsWorld::~PhysicsWorld() {
    // Components normally leave before the world goes; any still here are
    // cut loose so their destructors do not reach back.
    for (Joint* joint : joints_) {
        joint->Release();
        joint->world_ = nullptr;
    }
    joints_.clear();
    while (!colliders_.empty()) RemoveCollider(*colliders_.back());
    while (!bodies_.empty()) RemoveBody(*bodies_.back());
}

// ------------------------------------------------------------ settings

void PhysicsWorld::SetGravity(Vector3 gravity) {
    gravity_ = gravity;
    world_->setGravity(ToBullet(gravity));
    for (Rigidbody* body : bodies_) {
        body->body_->setGravity(body->useGravity_ ? ToBullet(gravity) : btVector3(0, 0, 0));
        body->body_->activate(true);
    }
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
        Log::Error("IgnoreLayerCollision: layers must be 0-31, got " + std::to_string(layerA) + " and " +
                   std::to_string(layerB));
        return;
    }
    const auto a = static_cast<size_t>(layerA), b = static_cast<size_t>(layerB);
    if (GetIgnoreLayerCollision(layerA, layerB) == ignore) return;  // no change: no filter to rebuild
    if (ignore) {
        layerMasks_[a] &= ~(1u << b);
        layerMasks_[b] &= ~(1u << a);
    } else {
        layerMasks_[a] |= 1u << b;
        layerMasks_[b] |= 1u << a;
    }
    RefreshAllFilters();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) return false;
    return !(layerMasks_[static_cast<size_t>(layerA)] & (1u << layerB));
}

void PhysicsWorld::ApplyFilter(Collider& collider, int layer) {
    // Pairs are admitted when they are created; re-entering lets the
    // broadphase judge every pair again under the new filter.
    collider.layer_ = layer;
    btCollisionObject* object = collider.object_.get();
    if (!object) return;
    world_->removeCollisionObject(object);
    world_->addCollisionObject(object, static_cast<int>(1u << layer), static_cast<int>(collisionMaskOf(layer)));
}

void PhysicsWorld::RefreshAllFilters() {
    ++filterRebuilds_;
    for (Rigidbody* body : bodies_) {
        RefreshBody(*body);
        for (Collider* f : body->followers_) ApplyFilter(*f, f->layer_);
    }
    for (Collider* c : statics_) ApplyFilter(*c, c->layer_);
}

// ------------------------------------------------------------ colliders

Rigidbody* PhysicsWorld::NearestBody(const Collider& collider) const {
    for (const Transform* t = collider.transform(); t; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            auto* body = dynamic_cast<Rigidbody*>(c.get());
            if (body && body->world_ == this) return body;
        }
    }
    return nullptr;
}

void PhysicsWorld::AddCollider(Collider& collider) {
    if (collider.world_) return;
    rayTargets_.Touch(1u << (collider.gameObject()->layer() & 31));
    collider.shape_ = collider.BuildShape(ComponentAbs(collider.transform()->lossyScale()));
    if (!collider.shape_) return;  // the shape reported why
    collider.world_ = this;
    colliders_.push_back(&collider);
    if (Rigidbody* body = NearestBody(collider)) {
        AttachToBody(collider, *body);
        RebuildCompound(*body);
    } else {
        MakeStandalone(collider);
        // A mesh's ray grid is built as it joins, so no frame builds one at its first ray.
        RayGridOf(collider);
    }
}

void PhysicsWorld::RemoveCollider(Collider& collider) {
    if (collider.world_ != this) return;
    rayTargets_.Touch(1u << (collider.gameObject()->layer() & 31));
    contacts_.Forget(collider);
    Rigidbody* body = collider.body_;
    const bool wasChild = collider.mode_ == Collider::Mode::Compound;
    DetachCollider(collider);
    if (wasChild && body) RebuildCompound(*body);
    std::erase(colliders_, &collider);
    collider.world_ = nullptr;
    collider.shape_.reset();
}

void PhysicsWorld::MakeStandalone(Collider& collider) {
    collider.mode_ = Collider::Mode::Standalone;
    collider.body_ = nullptr;
    collider.childIndex_ = -1;
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(collider.shape_.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (collider.isTrigger_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (collider.shape_->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
        static_cast<btBvhTriangleMeshShape&>(*collider.shape_).getTriangleInfoMap())
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;  // seam smoothing, see SmoothMeshSeams
    object->setCollisionFlags(flags);
    object->setUserIndex(bullet_tags::kCollider);
    object->setUserPointer(&collider);
    StoreParty(*object);
    Vector3 p;
    Quaternion q;
    ShapePose(collider, collider.shapeCenter(), p, q);
    object->setWorldTransform(ToBullet(p, q));
    collider.lastPosition_ = collider.transform()->position();
    collider.lastRotation_ = collider.transform()->rotation();
    collider.lastWorldChange_ = collider.transform()->worldChangeCount();
    collider.layer_ = collider.gameObject()->layer();
    collider.object_ = std::move(object);
    world_->addCollisionObject(collider.object_.get(), static_cast<int>(1u << collider.layer_),
                               static_cast<int>(collisionMaskOf(collider.layer_)));
    // As Bullet keeps its static bodies: never active, so the step neither
    // recomputes its bounds nor keeps what rests on it awake.
    collider.object_->setActivationState(ISLAND_SLEEPING);
    statics_.push_back(&collider);
}

void PhysicsWorld::AttachToBody(Collider& collider, Rigidbody& body) {
    collider.body_ = &body;
    // Shape pose relative to the body, fixed from now on.
    Vector3 p;
    Quaternion q;
    ShapePose(collider, collider.shapeCenter(), p, q);
    const Transform* bt = body.transform();
    const Quaternion inverse = Quaternion::Inverse(bt->rotation());
    collider.offsetRotation_ = (inverse * q).normalized();
    collider.offsetPosition_ = inverse * (p - bt->position());
    collider.layer_ = collider.gameObject()->layer();

    if (collider.isTrigger_ || collider.staticOnly()) {
        collider.mode_ = Collider::Mode::Follower;
        collider.childIndex_ = -1;
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(collider.shape_.get());
        int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        if (collider.isTrigger_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object->setCollisionFlags(flags);
        object->setActivationState(DISABLE_DEACTIVATION);
        object->setUserIndex(bullet_tags::kCollider);
        object->setUserPointer(&collider);
        StoreParty(*object);
        collider.object_ = std::move(object);
        world_->addCollisionObject(collider.object_.get(), static_cast<int>(1u << collider.layer_),
                                   static_cast<int>(collisionMaskOf(collider.layer_)));
        body.followers_.push_back(&collider);
        ++followerCount_;
        if (body.body_) PlaceFollowers(body);
    } else {
        collider.mode_ = Collider::Mode::Compound;
        body.children_.push_back(&collider);
    }
}

void PhysicsWorld::WakeTouching(const btCollisionObject& object) {
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == &object   ? m->getBody1()
                                         : m->getBody1() == &object ? m->getBody0()
                                                                    : nullptr;
        if (other && other->getUserIndex() == bullet_tags::kBody) const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void PhysicsWorld::DetachCollider(Collider& collider) {
    if (collider.object_) WakeTouching(*collider.object_);
    switch (collider.mode_) {
        case Collider::Mode::Standalone:
            if (collider.object_) world_->removeCollisionObject(collider.object_.get());
            std::erase(statics_, &collider);
            break;
        case Collider::Mode::Follower:
            if (collider.object_) world_->removeCollisionObject(collider.object_.get());
            if (collider.body_ && std::erase(collider.body_->followers_, &collider) > 0) --followerCount_;
            break;
        case Collider::Mode::Compound:
            if (collider.body_) std::erase(collider.body_->children_, &collider);
            break;
    }
    collider.object_.reset();
    collider.body_ = nullptr;
    collider.childIndex_ = -1;
    collider.mode_ = Collider::Mode::Standalone;
}

// --------------------------------------------------------------- bodies

void PhysicsWorld::AddBody(Rigidbody& body) {
    if (body.world_) return;
    rayTargets_.Touch(RayTargets::kAllLayers);  // its colliders change hands
    if (!(body.mass_ > 0.0f) || !std::isfinite(body.mass_)) {
        Log::Warning("Rigidbody on \"" + std::string(body.gameObject()->name()) + "\": mass " +
                         std::to_string(body.mass_) + " is not a positive number; using 1",
                     &body);
        body.mass_ = 1.0f;
    }
    body.world_ = this;
    body.serial_ = ++bodySerials_;
    body.compound_ = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(body.mass_, nullptr, body.compound_.get());
    body.body_ = std::make_unique<btRigidBody>(info);
    body.body_->setUserIndex(bullet_tags::kBody);
    body.body_->setUserPointer(&body);
    const Transform* t = body.transform();
    body.RememberPose();
    const btTransform pose = ToBullet(body.lastPosition_, body.lastRotation_);
    body.body_->setWorldTransform(pose);
    body.body_->setInterpolationWorldTransform(pose);
    body.depth_ = DepthOf(*t);
    body.layer_ = body.gameObject()->layer();
    const auto at = std::upper_bound(bodies_.begin(), bodies_.end(), body.depth_,
                                     [](int depth, const Rigidbody* b) { return depth < b->depth_; });
    bullets_.insert(bullets_.begin() + (at - bodies_.begin()), body.body_.get());
    bodies_.insert(at, &body);

    // Take over the colliders below that now belong to this body.
    std::vector<Collider*> below;
    body.gameObject()->GetComponentsInChildren<Collider>(below);
    for (Collider* c : below) {
        if (c->world_ != this || c->body_ == &body || NearestBody(*c) != &body) continue;
        Rigidbody* previous = c->mode_ == Collider::Mode::Compound ? c->body_ : nullptr;
        DetachCollider(*c);
        if (previous) RebuildCompound(*previous);
        AttachToBody(*c, body);
    }
    RebuildCompound(body);
    if (!body.isKinematic_) {
        body.body_->setLinearVelocity(ToBullet(body.velocity_));
        body.body_->setAngularVelocity(ToBullet(body.angularVelocity_));
    }
}

void PhysicsWorld::RemoveBody(Rigidbody& body) {
    if (body.world_ != this) return;
    rayTargets_.Touch(RayTargets::kAllLayers);  // its colliders change hands
    Settle(body);
    body.velocity_ = FromBullet(body.body_->getLinearVelocity());
    body.angularVelocity_ = FromBullet(body.body_->getAngularVelocity());
    for (Joint* joint : joints_)
        if (joint->builtA_ == body.body_.get() || joint->builtB_ == body.body_.get()) joint->Release();
    RemoveBodyFromBullet(body);
    body.world_ = nullptr;  // no longer a candidate for its colliders
    const auto at = std::find(bodies_.begin(), bodies_.end(), &body);
    bullets_.erase(bullets_.begin() + (at - bodies_.begin()));
    bodies_.erase(at);

    // Its colliders fall to the next body above, or become static.
    auto rehome = [this](Collider& c) {
        DetachCollider(c);
        if (Rigidbody* next = NearestBody(c)) {
            AttachToBody(c, *next);
            RebuildCompound(*next);
        } else {
            MakeStandalone(c);
        }
    };
    while (!body.followers_.empty()) rehome(*body.followers_.back());
    while (!body.children_.empty()) rehome(*body.children_.back());
    body.body_.reset();
    body.compound_.reset();
    body.hasMovePosition_ = body.hasMoveRotation_ = false;
}

void PhysicsWorld::RemoveBodyFromBullet(Rigidbody& body) {
    if (!body.body_ || !body.body_->isInWorld()) return;
    WakeTouching(*body.body_);
    world_->removeRigidBody(body.body_.get());
}

void PhysicsWorld::RebuildCompound(Rigidbody& body) {
    RemoveBodyFromBullet(body);
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(body.children_.size()));
    for (size_t i = 0; i < body.children_.size(); ++i) {
        Collider& c = *body.children_[i];
        c.childIndex_ = static_cast<int>(i);
        compound->addChildShape(ToBullet(c.offsetPosition_, c.offsetRotation_), c.shape_.get());
    }
    // A lone collider at the body's origin is handed to Bullet as it is: a
    // compound of one costs a second collision dispatch on every contact.
    bool lone = false;
    if (body.children_.size() == 1) {
        const Collider& c = *body.children_.front();
        const Quaternion q = c.offsetRotation_;
        lone = c.offsetPosition_.sqrMagnitude() == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f;
    }
    body.body_->setCollisionShape(lone ? body.children_.front()->shape_.get() : compound.get());
    body.compound_ = std::move(compound);
    InsertBody(body);
}

void PhysicsWorld::AddJoint(Joint& joint) {
    if (std::find(joints_.begin(), joints_.end(), &joint) == joints_.end()) joints_.push_back(&joint);
}

void PhysicsWorld::RemoveJoint(Joint& joint) { std::erase(joints_, &joint); }

btRigidBody* PhysicsWorld::BulletBody(Rigidbody& body) const {
    return body.world_ == this ? body.body_.get() : nullptr;
}

btDiscreteDynamicsWorld& PhysicsWorld::bullet() { return *world_; }

void PhysicsWorld::Settle(const Rigidbody& body) {
    if (body.world_ == this && body.body_ && world_->pendingCount() > 0) world_->Settle(*body.body_);
}

void PhysicsWorld::RefreshBody(Rigidbody& body) {
    if (body.world_ != this) return;
    RemoveBodyFromBullet(body);
    InsertBody(body);
}

void PhysicsWorld::InsertBody(Rigidbody& body) {
    btRigidBody& b = *body.body_;
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);  // gravity is set per body
    const int flags = b.getCollisionFlags();
    if (body.isKinematic_) {
        // A zero mass marks the body static in Bullet; the flags go after it.
        b.setMassProps(0.0f, btVector3(0, 0, 0));
        b.setCollisionFlags((flags | btCollisionObject::CF_KINEMATIC_OBJECT) & ~btCollisionObject::CF_STATIC_OBJECT);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.setCollisionFlags(flags & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
        btVector3 inertia(0, 0, 0);
        if (!body.children_.empty()) b.getCollisionShape()->calculateLocalInertia(body.mass_, inertia);
        b.setMassProps(body.mass_, inertia);
        b.forceActivationState(ACTIVE_TAG);
        b.activate(true);
    }
    const RigidbodyConstraints k = body.constraints_;
    b.setLinearFactor(btVector3(HasFlag(k, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                HasFlag(k, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                HasFlag(k, RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
    b.setAngularFactor(btVector3(HasFlag(k, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                 HasFlag(k, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                 HasFlag(k, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
    b.setDamping(DampingFromDrag(body.drag_), DampingFromDrag(body.angularDrag_));
    b.updateInertiaTensor();
    StoreParty(b);
    world_->addRigidBody(&b, static_cast<int>(1u << body.layer_), static_cast<int>(collisionMaskOf(body.layer_)));
    b.setGravity(body.useGravity_ && !body.isKinematic_ ? ToBullet(gravity_) : btVector3(0, 0, 0));
}

void PhysicsWorld::PlaceFollowers(Rigidbody& body) {
    const btTransform& pose = body.body_->getWorldTransform();
    for (Collider* f : body.followers_) {
        const btTransform placed = pose * ToBullet(f->offsetPosition_, f->offsetRotation_);
        f->object_->setWorldTransform(placed);
        f->object_->setInterpolationWorldTransform(placed);
    }
}

// ----------------------------------------------------------------- step

void PhysicsWorld::BeforeSceneUnload() {
    // The scene going away still holds its meshes: a reload finds them.
    meshShapes_.DropUnused();
}

void PhysicsWorld::PhysicsStep(float dt) {
    if (!(dt > 0.0f) || !std::isfinite(dt) || stepping_) return;
    stepping_ = true;
    world_->ForgetPending();  // every one is placed anew before anything reads it
    SyncBeforeStep(dt);
    for (Joint* joint : joints_) joint->Sync(*this);
    // maxSubSteps 0: exactly one internal step of dt, no interpolation.
    world_->stepSimulation(dt, 0, dt);
    const int awake = SyncAfterStep(dt);
    stepping_ = false;
    // Bullet touches no manifold of two sleeping objects, and an object
    // awake during a step is still awake after it unless it was awake
    // before it too: asleep after this step and the last, every manifold is
    // as the tracker last saw it.
    const bool atRest = awake == 0 && awakeAfterLastStep_ == 0 && !staticMoved_ &&
                        world_->membershipChanges() == lookedMembership_;
    awakeAfterLastStep_ = awake;
    staticMoved_ = false;
    if (atRest) return;
    lookedMembership_ = world_->membershipChanges();
    contacts_.Update(*dispatcher_);
}

void PhysicsWorld::SyncBeforeStep(float dt) {
    // Nothing moved or changed layer since the last sync: a sleeping body
    // has no move to take (a move wakes it) and its pose is the one it had.
    const bool unchanged =
        Transform::worldEdits() == syncedWorldEdits_ && GameObject::layerChanges() == syncedLayerChanges_;
    for (Rigidbody* body : bodies_) {
        btRigidBody& b = *body->body_;
        if (unchanged && !b.isActive() && !body->hasMovePosition_ && !body->hasMoveRotation_ &&
            body->followers_.empty()) {
            body->stepStartVelocity_ = FromBullet(b.getLinearVelocity());
            continue;
        }
        const int layer = body->gameObject()->layer();
        if (layer != body->layer_) {
            body->layer_ = layer;
            RefreshBody(*body);
        }
        for (Collider* f : body->followers_) {
            const int fl = f->gameObject()->layer();
            if (fl != f->layer_) ApplyFilter(*f, fl);
        }

        // Game code moved the scene object: teleport, keeping the velocity.
        const Transform* t = body->transform();
        if (t->worldChangeCount() != body->lastWorldChange_) {
            const Vector3 p = t->position();
            const Quaternion q = t->rotation();
            body->lastWorldChange_ = t->worldChangeCount();
            if (!SamePose(p, q, body->lastPosition_, body->lastRotation_)) {
                const btTransform pose = ToBullet(p, q);
                b.setWorldTransform(pose);
                b.setInterpolationWorldTransform(pose);
                b.activate(true);
                body->lastPosition_ = p;
                body->lastRotation_ = q;
            }
        }

        if (body->isKinematic_) {
            body->carried_ = body->hasMovePosition_ || body->hasMoveRotation_;
            if (body->carried_) {
                // Bullet derives the kinematic velocity from the last pose to this one.
                btTransform target = b.getWorldTransform();
                if (body->hasMovePosition_) target.setOrigin(ToBullet(body->movePosition_));
                if (body->hasMoveRotation_) target.setRotation(ToBullet(body->moveRotation_));
                b.setWorldTransform(target);
            }
        } else {
            if (body->hasMovePosition_) {
                const Vector3 current = FromBullet(b.getWorldTransform().getOrigin());
                const Vector3 imposed = (body->movePosition_ - current) / dt;
                const Vector3 g = body->useGravity_ ? gravity_ : Vector3{};
                const float gLength = g.magnitude();
                Vector3 v;
                if (gLength > 0.0f) {
                    const Vector3 down = g / gLength;
                    const Vector3 alongNow = down * Vector3::Dot(FromBullet(b.getLinearVelocity()), down);
                    const Vector3 alongMove = down * Vector3::Dot(imposed, down);
                    Vector3 across = imposed - alongMove;
                    // Damping shrinks the velocity before it moves the body.
                    const float keep = std::pow(1.0f - b.getLinearDamping(), dt);
                    if (keep > 0.0f) across = across / keep;
                    v = across + alongNow + alongMove;
                    body->takeBackVelocity_ = alongMove;
                } else {
                    const float keep = std::pow(1.0f - b.getLinearDamping(), dt);
                    v = keep > 0.0f ? imposed / keep : imposed;
                }
                b.setLinearVelocity(ToBullet(v) * b.getLinearFactor());
                b.activate(true);
            }
            if (body->hasMoveRotation_) {
                const Quaternion current = FromBullet(b.getWorldTransform().getRotation());
                btQuaternion delta = ToBullet(body->moveRotation_) * ToBullet(current).inverse();
                if (delta.w() < 0) delta = -delta;  // the short way round
                const btScalar angle = delta.getAngle();
                btVector3 axis = delta.getAxis();
                b.setAngularVelocity(angle > SIMD_EPSILON ? axis * (angle / dt) * b.getAngularFactor()
                                                          : btVector3(0, 0, 0));
                b.activate(true);
            }
        }
        body->hasMovePosition_ = body->hasMoveRotation_ = false;
        body->stepStartVelocity_ = FromBullet(b.getLinearVelocity());
        if (!body->followers_.empty()) PlaceFollowers(*body);
    }

    if (!unchanged) SyncStatics();
    syncedWorldEdits_ = Transform::worldEdits();
    syncedLayerChanges_ = GameObject::layerChanges();
}

void PhysicsWorld::SyncStatics() {
    for (Collider* c : statics_) {
        const int layer = c->gameObject()->layer();
        if (layer != c->layer_) ApplyFilter(*c, layer);
        const Transform* t = c->transform();
        if (t->worldChangeCount() == c->lastWorldChange_) continue;  // not moved since the last look
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        c->lastWorldChange_ = t->worldChangeCount();
        if (SamePose(p, q, c->lastPosition_, c->lastRotation_)) continue;
        c->lastPosition_ = p;
        c->lastRotation_ = q;
        Vector3 sp;
        Quaternion sq;
        ShapePose(*c, c->shapeCenter(), sp, sq);
        c->object_->setWorldTransform(ToBullet(sp, sq));
        world_->updateSingleAabb(c->object_.get());
        WakeTouching(*c->object_);
        staticMoved_ = true;
    }
}

Quaternion PhysicsWorld::ReadRotation(Rigidbody& body) {
    // Turning Bullet's matrix into a quaternion takes a root and divisions,
    // and most bodies turn seldom (frozen, or carried without turning): an
    // unchanged matrix gives the quaternion it gave before.
    const btMatrix3x3& basis = body.body_->getWorldTransform().getBasis();
    std::array<float, 9> m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[static_cast<size_t>(3 * r + c)] = basis[r][c];
    if (body.hasReadRotation_ && std::memcmp(m.data(), body.readBasis_.data(), sizeof m) == 0)
        return body.readRotation_;
    btQuaternion q;
    basis.getRotation(q);
    body.readBasis_ = m;
    body.readRotation_ = FromBullet(q);
    body.hasReadRotation_ = true;
    return body.readRotation_;
}

int PhysicsWorld::SyncAfterStep(float /*dt*/) {
    int awake = followerCount_;  // carried objects never sleep
    for (size_t i = 0; i < bodies_.size(); ++i) {
        // Asleep, nothing moved. A body given a move this step was woken for
        // it and cannot have fallen asleep within the step.
        btRigidBody& b = *bullets_[i];
        Rigidbody* body = bodies_[i];
        if (!b.isActive()) continue;
        ++awake;
        if (!body->isKinematic_ && body->takeBackVelocity_.sqrMagnitude() > 0.0f) {
            b.setLinearVelocity(b.getLinearVelocity() - ToBullet(body->takeBackVelocity_));
            body->takeBackVelocity_ = {};
        }
        // Bullet never moves a kinematic body: where no move carried it, it
        // is where the scene object put it.
        if (body->isKinematic_ && !body->carried_) continue;
        const btTransform& pose = b.getWorldTransform();
        const Vector3 p = FromBullet(pose.getOrigin());
        const Quaternion q = ReadRotation(*body);
        if (SamePose(p, q, body->lastPosition_, body->lastRotation_)) continue;
        body->transform()->SetPositionAndRotation(p, q);
        body->RememberPose();
        // Carried triggers and meshes answer ray casts where the body now is.
        if (!body->followers_.empty()) {
            PlaceFollowers(*body);
            for (Collider* f : body->followers_) world_->updateSingleAabb(f->object_.get());
        }
    }
    return awake;
}

}  // namespace engine
