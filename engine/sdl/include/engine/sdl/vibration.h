#pragma once
// The device's vibration and reduced-motion preference, from the platform: in a web page the
// browser's vibration call and its "prefers-reduced-motion" query; elsewhere SDL's haptics
// (the first haptic device that can rumble), and nothing where there is none, with the
// EMBLEM_REDUCED_MOTION variable (1) standing for the desktop's wish for less motion.
#include "engine/device.h"

namespace engine::sdl {

/// Installs the vibrator and reads the reduced-motion preference into `device`.
void install_device_feel(Device& device);
/// Takes the vibrator away again and closes the haptic device.
void remove_device_feel(Device& device);

}   // namespace engine::sdl
