#pragma once
void RegisterIec417Windows();
