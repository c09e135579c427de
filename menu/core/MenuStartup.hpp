#pragma once

// Start-up steps of the menu program that touch the platform.

// On an i.MX6 the panel's overlay framebuffer (/dev/fb1) gets its global alpha switched off;
// failures are warned about and start-up goes on. Nothing on another system-on-chip.
void disableFramebufferGlobalAlpha();
