/*
 * shapelib's default file hooks (stdio), for copies of shapelib that come without
 * safileio.c, such as the one inside Debian's GDAL source: SASetupDefaultHooks() and, on
 * Windows, SASetupUtf8Hooks(), whose file names are UTF-8 whatever the ANSI code page.
 */
#include "shapefil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <wchar.h>
#endif

static SAFile SADFOpen(const char *pszFilename, const char *pszAccess)
{
    return (SAFile)fopen(pszFilename, pszAccess);
}

static SAOffset SADFRead(void *p, SAOffset size, SAOffset nmemb, SAFile file)
{
    return (SAOffset)fread(p, (size_t)size, (size_t)nmemb, (FILE *)file);
}

static SAOffset SADFWrite(void *p, SAOffset size, SAOffset nmemb, SAFile file)
{
    return (SAOffset)fwrite(p, (size_t)size, (size_t)nmemb, (FILE *)file);
}

/* 0 on success, as fseek. */
static SAOffset SADFSeek(SAFile file, SAOffset offset, int whence)
{
#ifdef _WIN32
    return (SAOffset)_fseeki64((FILE *)file, (__int64)offset, whence);
#else
    return (SAOffset)fseek((FILE *)file, (long)offset, whence);
#endif
}

static SAOffset SADFTell(SAFile file)
{
#ifdef _WIN32
    return (SAOffset)_ftelli64((FILE *)file);
#else
    return (SAOffset)ftell((FILE *)file);
#endif
}

static int SADFFlush(SAFile file)
{
    return fflush((FILE *)file);
}

static int SADFClose(SAFile file)
{
    return fclose((FILE *)file);
}

static int SADRemove(const char *filename)
{
    return remove(filename);
}

static void SADError(const char *message)
{
    fprintf(stderr, "%s\n", message);
}

void SHPAPI_CALL SASetupDefaultHooks(SAHooks *psHooks)
{
    psHooks->FOpen = SADFOpen;
    psHooks->FRead = SADFRead;
    psHooks->FWrite = SADFWrite;
    psHooks->FSeek = SADFSeek;
    psHooks->FTell = SADFTell;
    psHooks->FFlush = SADFFlush;
    psHooks->FClose = SADFClose;
    psHooks->Remove = SADRemove;
    psHooks->Error = SADError;
    psHooks->Atof = atof;
}

#ifdef SHPAPI_UTF8_HOOKS

/* A wide copy of a UTF-8 string, to free(); NULL if it is not valid UTF-8. */
static wchar_t *Utf8ToWide(const char *text)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    wchar_t *wide;
    if (n <= 0)
        return NULL;
    wide = (wchar_t *)malloc((size_t)n * sizeof(wchar_t));
    if (wide != NULL &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, n) != n)
    {
        free(wide);
        wide = NULL;
    }
    return wide;
}

static SAFile SAUtf8WFOpen(const char *pszFilename, const char *pszAccess)
{
    SAFile file = NULL;
    wchar_t *name = Utf8ToWide(pszFilename);
    wchar_t *access = Utf8ToWide(pszAccess);
    if (name != NULL && access != NULL)
        file = (SAFile)_wfopen(name, access);
    free(name);
    free(access);
    return file;
}

static int SAUtf8WRemove(const char *pszFilename)
{
    int result = -1;
    wchar_t *name = Utf8ToWide(pszFilename);
    if (name != NULL)
        result = _wremove(name);
    free(name);
    return result;
}

void SHPAPI_CALL SASetupUtf8Hooks(SAHooks *psHooks)
{
    SASetupDefaultHooks(psHooks);
    psHooks->FOpen = SAUtf8WFOpen;
    psHooks->Remove = SAUtf8WRemove;
}

#endif /* SHPAPI_UTF8_HOOKS */
