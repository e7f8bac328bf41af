// The preset emitters: quad particle systems with fixed parameters, all
// gravity mode with the texture "fire.png" from the shared texture cache
// and particles that keep their start size. Positions depend on the
// director's window size (w, h) at creation.
//
//   CCParticleSystem* fire = CCParticleFire::node();   // autoreleased
#pragma once

#include "engine/particles/CCParticleRenderers.h"

// Fire: capacity 250.
class CCParticleFire : public CCQuadParticleSystem {
public:
    static CCParticleFire* node() { return ns::create<CCParticleFire>(); }
    bool init() { return initWithTotalParticles(250); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Fireworks: capacity 1500.
class CCParticleFireworks : public CCQuadParticleSystem {
public:
    static CCParticleFireworks* node() { return ns::create<CCParticleFireworks>(); }
    bool init() { return initWithTotalParticles(1500); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Sun: capacity 350.
class CCParticleSun : public CCQuadParticleSystem {
public:
    static CCParticleSun* node() { return ns::create<CCParticleSun>(); }
    bool init() { return initWithTotalParticles(350); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Galaxy: capacity 200.
class CCParticleGalaxy : public CCQuadParticleSystem {
public:
    static CCParticleGalaxy* node() { return ns::create<CCParticleGalaxy>(); }
    bool init() { return initWithTotalParticles(200); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Flower: capacity 250.
class CCParticleFlower : public CCQuadParticleSystem {
public:
    static CCParticleFlower* node() { return ns::create<CCParticleFlower>(); }
    bool init() { return initWithTotalParticles(250); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Meteor: capacity 150.
class CCParticleMeteor : public CCQuadParticleSystem {
public:
    static CCParticleMeteor* node() { return ns::create<CCParticleMeteor>(); }
    bool init() { return initWithTotalParticles(150); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Spiral: capacity 500.
class CCParticleSpiral : public CCQuadParticleSystem {
public:
    static CCParticleSpiral* node() { return ns::create<CCParticleSpiral>(); }
    bool init() { return initWithTotalParticles(500); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Explosion: capacity 700.
class CCParticleExplosion : public CCQuadParticleSystem {
public:
    static CCParticleExplosion* node() { return ns::create<CCParticleExplosion>(); }
    bool init() { return initWithTotalParticles(700); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Smoke: capacity 200.
class CCParticleSmoke : public CCQuadParticleSystem {
public:
    static CCParticleSmoke* node() { return ns::create<CCParticleSmoke>(); }
    bool init() { return initWithTotalParticles(200); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Snow: capacity 700.
class CCParticleSnow : public CCQuadParticleSystem {
public:
    static CCParticleSnow* node() { return ns::create<CCParticleSnow>(); }
    bool init() { return initWithTotalParticles(700); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

// Rain: capacity 1000.
class CCParticleRain : public CCQuadParticleSystem {
public:
    static CCParticleRain* node() { return ns::create<CCParticleRain>(); }
    bool init() { return initWithTotalParticles(1000); }
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};
