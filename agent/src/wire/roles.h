#pragma once
// The agents' words for kinds of controls ("button", "text field", "password
// field", ...) over the accessibility role and subrole names that the
// recording format uses for elements ("AXButton", "AXSecureTextField", ...).

#include <string_view>

namespace palvoro::roles {

// The role word of a control; "other" for roles without a word of their own.
// Role and subrole names are compared exactly.
std::string_view role_word(std::string_view role, std::string_view subrole);

// Whether a person acts on controls of this role (exact comparison).
bool is_actionable(std::string_view role);

// Whether an agent's role query fits a control: a blank query fits every
// control; the role or subrole name itself fits (ignoring ASCII case);
// otherwise the query must be the control's role word, ignoring ASCII case
// and reading "-" and "_" as spaces, with two allowances: "menu item" also
// finds "menu", and "field" finds every kind of field.
bool role_matches(std::string_view query, std::string_view role, std::string_view subrole);

}  // namespace palvoro::roles
