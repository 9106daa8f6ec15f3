// Inherited by the shadow test objects: laying the shadow, and trying to.
object start(object target) { return shadow(target, 1); }
mixed try_shadow(object target) { return catch(shadow(target, 1)); }
