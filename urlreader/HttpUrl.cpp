/*
 * Resolves a reference against a base URL by string work alone, then decides whether the result
 * may be fetched. ResolveRedirect cuts off both fragments first, since Split and SplitPath do not
 * look for '#', and then lets Resolve build the target. Its checks run on the finished target, so
 * relative and absolute references meet the same rules.
 */
#include "urlreader/HttpUrl.h"

namespace {

// Only s is lower-cased, so prefix has to be given in lower case.
bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        const wchar_t c = (s[i] >= L'A' && s[i] <= L'Z') ? s[i] - L'A' + L'a' : s[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsHttps(const std::wstring& url) { return StartsWithNoCase(url, L"https://"); }

// A reference's scheme: letters, digits, '+', '-', '.' after a letter, then ':' before any
// '/', '?' or '#'.
bool HasScheme(const std::wstring& ref) {
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const wchar_t c = ref[i];
        // A colon in first place ends no scheme, as there must be a letter before it.
        if (c == L':')
            return i > 0;
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    return false;
}

std::wstring WithoutFragment(const std::wstring& s) { return s.substr(0, s.find(L'#')); }

// RFC 3986 5.2.4: "." and ".." segments taken out of a path.
std::wstring RemoveDotSegments(std::wstring in) {
    std::wstring out;
    // Moves segments from in to out, and each pass shortens in, so the loop ends. "/a/b/../c" puts
    // "/a" and "/b" into out; "/../c" then becomes "/c" and takes "/b" back out, which leaves
    // "/a/c".
    while (!in.empty()) {
        if (in.compare(0, 3, L"../") == 0) {
            in.erase(0, 3);
        } else if (in.compare(0, 2, L"./") == 0 || in.compare(0, 3, L"/./") == 0) {
            // Of "/./" only two characters go, so the second slash stays to start the next
            // segment.
            in.erase(0, 2);
        } else if (in == L"/.") {
            in = L"/";
        } else if (in.compare(0, 4, L"/../") == 0 || in == L"/..") {
            in = in.size() == 3 ? L"/" : in.substr(3);
            // With out empty there is nothing to take back, so ".." cannot climb above the root:
            // "/../x" gives "/x".
            const std::size_t slash = out.rfind(L'/');
            out.erase(slash == std::wstring::npos ? 0 : slash);
        } else if (in == L"." || in == L"..") {
            in.clear();
        } else {
            // The search skips a leading slash. Otherwise it would find that one, move nothing and
            // loop forever.
            const std::size_t next = in.find(L'/', in[0] == L'/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::wstring::npos ? in.size() : next);
        }
    }
    return out;
}

// An absolute URL split as scheme "://" authority, then path and query.
struct UrlParts {
    std::wstring origin;  // "scheme://authority"
    std::wstring path;    // starts with '/', or is empty
    std::wstring query;   // with its '?', or empty
};

bool Split(const std::wstring& url, UrlParts* parts) {
    const std::size_t sep = url.find(L"://");
    if (sep == std::wstring::npos)
        return false;
    const std::size_t authEnd = url.find_first_of(L"/?", sep + 3);
    parts->origin = url.substr(0, authEnd);
    if (authEnd == std::wstring::npos)
        return true;
    const std::size_t q = url.find(L'?', authEnd);
    parts->path = url.substr(authEnd, q == std::wstring::npos ? q : q - authEnd);
    parts->query = q == std::wstring::npos ? L"" : url.substr(q);
    return true;
}

// Takes the query off ref and returns it, so that slashes and dots in it, as in "x?u=/../y", are
// not treated as path segments.
std::wstring SplitPath(std::wstring* ref) {
    const std::size_t q = ref->find(L'?');
    std::wstring query = q == std::wstring::npos ? L"" : ref->substr(q);
    ref->erase(q == std::wstring::npos ? ref->size() : q);
    return query;
}

std::wstring Resolve(const std::wstring& base, std::wstring ref) {
    if (HasScheme(ref)) {
        UrlParts parts;
        // Something like "mailto:x" has a scheme but no "://". It goes back unchanged, and
        // ResolveRedirect refuses it.
        if (!Split(ref, &parts))
            return ref;  // refused below: not http(s)
        return parts.origin + RemoveDotSegments(parts.path) + parts.query;
    }
    UrlParts b;
    if (!Split(base, &b))
        return std::wstring();
    if (ref.compare(0, 2, L"//") == 0)
        return base.substr(0, base.find(L':') + 1) + ref;
    // An empty reference, or one that was only a fragment, names the base itself.
    if (ref.empty())
        return b.origin + b.path + b.query;
    if (ref[0] == L'?')
        return b.origin + b.path + ref;
    const std::wstring query = SplitPath(&ref);
    if (ref.empty())
        return b.origin + b.path + query;
    if (ref[0] == L'/')
        return b.origin + RemoveDotSegments(ref) + query;
    // Merge: the reference replaces the base path's last segment.
    const std::size_t slash = b.path.rfind(L'/');
    const std::wstring dir = slash == std::wstring::npos ? L"/" : b.path.substr(0, slash + 1);
    return b.origin + RemoveDotSegments(dir + ref) + query;
}

}  // namespace

bool IsHttpUrl(const std::wstring& name) {
    return StartsWithNoCase(name, L"http://") || StartsWithNoCase(name, L"https://");
}

std::wstring ResolveRedirect(const std::wstring& base, const std::wstring& location,
                             std::string* problem) {
    std::wstring target = Resolve(WithoutFragment(base), WithoutFragment(location));
    // IsHttpUrl comes first and ensures that "://" is found. The second test refuses a URL that
    // ends right after it.
    if (!IsHttpUrl(target) || target.find(L"://") + 3 == target.size()) {
        *problem = "a redirect to something other than an http or https URL";
        return std::wstring();
    }
    // The target is http or https by now, so this stops only the step down to http; going from
    // http up to https is allowed.
    if (IsHttps(base) && !IsHttps(target)) {
        *problem = "a redirect from https to plain http";
        return std::wstring();
    }
    return target;
}
