/*
 * Declares the function that registers the IEC 61000-4-29 window's opener.
 */
#pragma once
void RegisterIec429Windows();
