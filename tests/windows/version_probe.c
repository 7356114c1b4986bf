// SPDX-License-Identifier: BSD-3-Clause
/* A DLL that carries only the plug-in's version resource, so that the
 * version API can read it back on Windows. */
int oaihdr_version_probe;
