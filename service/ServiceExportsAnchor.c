/* The shared library TervoSrv is made of the whole TervoService archive; this file only
   gives the target a source of its own. */
