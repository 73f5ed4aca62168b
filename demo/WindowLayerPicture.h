#pragma once
// Writes window-layer.png into the working folder: a sample dialog with one
// of each control, drawn by the headless window layer. 0 on success.
int WriteWindowLayerPicture();
