// Every class of the suite. Classes and attributes that only the server programs give a meaning
// stand here by their numbers. Stored objects and peers depend on every row.
#include "obj/catalogue.h"

#include "obj/names.h"
#include "obj/notation.h"

namespace qv::obj {
namespace {

using namespace notation;

// clang-format off

// ---- Rows that several classes share ----

constexpr auto directory_header = group(
    must(attr::name, folded<1, 64>),
    must(attr::owner, id),
    may(attr::owner_name, folded<1, 64>),
    may(attr::related, id),
    may(197, id),
    must(attr::object_value, number<2>),
    must(attr::object_date, datetime),
    must(attr::flags, number<2>),
    may(attr::right, with_id<access>, many));

// Used by or_address and class_104. The user class lists or_generation by itself, so adding this
// group there would give it that row twice.
constexpr auto or_person = group(
    may(attr::or_surname, folded<1, 40>),
    may(attr::or_given_name, folded<1, 40>),
    may(attr::or_initials, folded<1, 5>),
    may(attr::or_generation, folded<1, 3>));

// Goes into or_address, user, cluster and class_104, so a new bound here changes the rules of all
// four classes at once.
constexpr auto or_units = group(
    may(attr::or_unit_1, folded<1, 32>),
    may(attr::or_unit_2, folded<1, 32>),
    may(attr::or_unit_3, folded<1, 32>),
    may(attr::or_unit_4, folded<1, 32>));

// Four numbered pairs, each a type of length 1 to 8 and a value of length 1 to 128. Nothing in the
// rows ties a type to its value: both are may rows, so code that needs the pair complete has to
// look for both.
constexpr auto or_domain_defined = group(
    may(attr::or_dda_type_1, text<1, 8>),
    may(attr::or_dda_value_1, text<1, 128>),
    may(attr::or_dda_type_2, text<1, 8>),
    may(attr::or_dda_value_2, text<1, 128>),
    may(attr::or_dda_type_3, text<1, 8>),
    may(attr::or_dda_value_3, text<1, 128>),
    may(attr::or_dda_type_4, text<1, 8>),
    may(attr::or_dda_value_4, text<1, 128>));

// A second full address beside the or_ attributes, used by cluster and class_104, which carry
// both. Each row has the same bounds as its or_ counterpart, for example 64 for the organisation
// and 32 for a unit, so a value that fits one address fits the other. Change the bounds on both
// sides together.
constexpr auto second_address = group(
    may(attr::country, folded<1, 3>),
    may(attr::admd, folded<1, 16>),
    may(attr::prmd, folded<1, 16>),
    may(attr::organisation, folded<1, 64>),
    may(attr::unit_1, folded<1, 32>),
    may(attr::unit_2, folded<1, 32>),
    may(attr::unit_3, folded<1, 32>),
    may(attr::unit_4, folded<1, 32>),
    may(attr::dda_type_1, text<1, 8>),
    may(attr::dda_value_1, text<1, 128>),
    may(attr::dda_type_2, text<1, 8>),
    may(attr::dda_value_2, text<1, 128>),
    may(attr::dda_type_3, text<1, 8>),
    may(attr::dda_value_3, text<1, 128>),
    may(attr::dda_type_4, text<1, 8>),
    may(attr::dda_value_4, text<1, 128>),
    may(attr::surname, folded<1, 40>),
    may(attr::given_name, folded<1, 40>),
    may(attr::initials, folded<1, 5>),
    may(attr::generation, folded<1, 3>));

// Attribute numbers have a meaning only within a class. Here 65 is a number<2> and 76 a number<4>,
// while in class 33 attribute 65 is bytes and 76 a number<2>. A row is therefore looked up by
// class and attribute together, never by the attribute alone.
constexpr auto shared_by_17_and_18 = group(
    may(6, datetime, repeats),
    may(85, datetime, repeats),
    may(64, with_id<folded<0, 64>>, repeats),
    may(14, with_id<text<1, 64>>, repeats),
    must(65, number<2>, repeats),
    may(68, with_id<datetime>, repeats),
    may(69, datetime, repeats),
    may(77, with_id<number<2>>, many),
    may(10, folded<1, 65>, repeats),
    may(16, text<1, 180>, repeats),
    may(9, folded<1, 32>, many),
    may(7, folded<1, 64>, many),
    may(106, bytes<0>),
    may(79, number<2>, repeats),
    may(76, number<4>, repeats),
    may(89, number<2>, repeats));

// 70 has to be present but may be empty, as its length starts at 0. 72 has to be present and hold
// at least one character.
constexpr auto shared_by_113_and_114 = group(
    must(70, text<0, 31>),
    must(71, number<2>),
    must(72, text<1, 32>),
    must(73, exact_datetime),
    must(74, number<2>),
    must(75, number<2>),
    must(76, number<2>),
    must(77, number<2>),
    must(78, number<2>));

// ---- General classes ----

constexpr auto attachment_header = rule(cls::attachment_header,
    may(6, datetime, repeats),
    may(10, text<1, 128>, repeats),
    may(17, number<2>, repeats),
    may(18, number<4>, repeats),
    may(13, with_id<number<2>>, repeats),
    must(8, number<2>, repeats),
    may(12, number<2>, repeats),
    may(7, folded<1, 64>, many));

constexpr auto class_2 = rule(2, may(20, number<4>, repeats), may(19, text<1, 180>, repeats));

// Differs from class 18 in more than the added rows: attribute 15 is a must row here and a may row
// there, which is why it stands outside the shared group.
constexpr auto class_17 = rule(17,
    shared_by_17_and_18,
    must(15, with_id<text<0, 64>>, repeats),
    may(71, with_id<datetime>, repeats),
    may(78, with_id<folded<1, 32>>, many),
    must(17, number<2>, many),
    may(3, folded<1, 65>, many),
    must(81, number<2>, repeats),
    may(80, folded<1, 32>, repeats),
    may(67, number<2>, many),
    may(90, with_id<number<2>>, repeats),
    may(70, text<1, 80>, many));
// Each attribute named here has a row in the class. Seven rows of class 17 have no index: 67, 70,
// 76, 79, 81, 89 and 106. An attribute added to the class does not gain an index until it is
// listed here as well.
constexpr auto class_17_indexes = indexes(
    by(6), by(85), by(64), by(14), by(65), by(68), by(77), by(69), by(10), by(16), by(9), by(7),
    by(15), by(71), by(78), by(17), by(3), by(80), by(90));

// The lists 94 and 95 take entries of 2 to 66 bytes. 88 may be present and empty, since its text
// starts at length 0.
constexpr auto class_18 = rule(18,
    shared_by_17_and_18,
    may(15, with_id<text<0, 64>>, repeats),
    may(2, with_id<access>, many),
    may(4, number<2>, many),
    may(87, number<2>, repeats),
    may(88, with_id<text<0, 64>>, repeats),
    may(91, number<2>, repeats),
    may(93, number<2>, repeats),
    may(92, text<1, 128>, repeats),
    may(86, number<2>, repeats),
    may(94, with_id<bytes<2, 66>>, many),
    may(95, with_id<bytes<2, 66>>, many));
// Opens with the same thirteen attributes as the indexes of class 17, from 6 to 15, then goes its
// own way with 4, 88 and 93. The two lists are kept apart, so an index for a shared attribute has
// to be added to both.
constexpr auto class_18_indexes = indexes(
    by(6), by(85), by(64), by(14), by(65), by(68), by(77), by(69), by(10), by(16), by(9), by(7),
    by(15), by(4), by(88), by(93));

// These seven rows appear again in class 36 with the same bounds. They are written out in both
// places, not shared through a group, so a change here does not reach class 36.
constexpr auto class_19 = rule(19,
    may(90, bytes<0>),
    may(91, bytes<0>),
    may(47, text<1, 32>),
    may(48, text<1, 256>),
    may(49, text<1, 64>),
    may(50, text<1, 64>),
    may(51, folded<1, 128>));

constexpr auto class_26 = rule(26,
    must(11, id, repeats),
    may(75, number<2>, repeats),
    may(86, number<2>, repeats));

constexpr auto class_28 = rule(28,
    must(74, number<2>, repeats),
    may(73, number<2>, repeats),
    may(75, number<2>, repeats),
    may(5, number<2>, repeats),
    may(86, number<2>, repeats));

constexpr auto class_29 = rule(29, may(66, number<2>, repeats));

// 88 has the same form as in class 18, so a value from one fits the other.
constexpr auto class_30 = rule(30,
    may(12, number<2>, repeats),
    may(88, with_id<text<0, 64>>, repeats));

// 14 has the same form as in classes 17 and 18, but here it must be present. In classes 39, 40 and
// 43 the same number holds a plain id.
constexpr auto class_31 = rule(31,
    must(14, with_id<text<1, 64>>, repeats),
    may(82, number<2>, repeats),
    may(83, number<2>, repeats),
    may(84, number<2>, repeats),
    may(76, number<4>, repeats));

constexpr auto class_32 = rule(32,
    must(96, number<2>, repeats),
    may(97, with_id<number<2>>, repeats),
    may(101, folded<1, 64>, repeats),
    may(98, with_id<number<2>>, repeats),
    may(99, with_id<number<2>>, many),
    may(102, with_id<number<2>>, repeats),
    may(103, folded<1, 64>, repeats),
    may(100, number<2>, repeats),
    may(104, with_id<number<2>>, repeats),
    may(105, with_id<number<2>>, repeats));

// No row is a must row, so the rules accept an object with any subset of these attributes. Code
// that reads one has to be ready for the absence of each.
constexpr auto class_33 = rule(33,
    may(64, id),
    may(attr::name, folded<1, 64>),
    may(65, bytes<0>),
    may(66, text<1, 512>),
    may(67, text<1, 512>),
    may(68, number<2>),
    may(69, number<2>),
    may(70, number<2>),
    may(71, number<2>),
    may(21, text<1, 128>),
    may(6, datetime),
    may(72, number<2>),
    may(73, id),
    may(74, text<1, 128>),
    may(75, datetime),
    may(23, text<1, 64>),
    may(76, number<2>),
    may(77, number<2>),
    may(78, folded<1, 65>),
    may(79, datetime),
    may(80, number<2>),
    may(81, number<2>),
    may(82, number<2>),
    may(83, number<2>),
    may(84, number<2>),
    may(85, number<2>),
    may(86, id),
    may(87, id),
    may(88, number<2>));
// The order of the indexes is free of the order of the rows: 81 comes second here and near the end
// of the rule.
constexpr auto class_33_indexes = indexes(by(64), by(81), by(23), by(73), by(69), by(6));

// Made from the three or_ groups and four rows of its own. It has no must row, so a partly filled
// address passes, for example a surname and a country alone.
constexpr auto or_address = rule(cls::or_address,
    or_person,
    or_units,
    may(attr::or_organisation, folded<1, 64>),
    may(attr::or_prmd, folded<1, 16>),
    may(attr::or_admd, folded<1, 16>),
    may(attr::or_country, folded<1, 3>),
    or_domain_defined);

// The user class carries 44 and 45 with the same bounds of 1 to 8, so the two values can move
// between them without being cut.
constexpr auto host_address = rule(cls::host_address, may(44, text<1, 8>), may(45, text<1, 8>));

// The rows of class 19 with 89 and 46 added in front.
constexpr auto class_36 = rule(36,
    may(89, folded<1, 65>),
    may(46, text<1, 32>),
    may(90, bytes<0>),
    may(91, bytes<0>),
    may(47, text<1, 32>),
    may(48, text<1, 256>),
    may(49, text<1, 64>),
    may(50, text<1, 64>),
    may(51, folded<1, 128>));

// Like class 33 it has may rows only. 65 is bytes in both, but 97 to 99 are numbers here, and in
// class 32 the same three carry an id with each number.
constexpr auto class_37 = rule(37,
    may(92, id),
    may(93, folded<1, 65>),
    may(94, number<2>),
    may(95, id),
    may(96, id),
    may(attr::name, folded<1, 64>),
    may(65, bytes<0>),
    may(121, number<2>),
    may(116, number<2>),
    may(23, text<1, 64>),
    may(97, number<2>),
    may(98, number<2>),
    may(99, number<2>),
    may(100, datetime),
    may(101, datetime),
    may(102, datetime),
    may(103, number<2>),
    may(104, number<2>),
    may(105, number<2>),
    may(106, number<2>));
constexpr auto class_37_indexes = indexes(by(92), by(96), by(23), by(99), by(97), by(121));

constexpr auto class_38 = rule(38,
    may(107, number<2>),
    may(108, number<2>),
    may(109, number<2>),
    may(110, number<2>),
    may(111, number<2>),
    may(112, number<2>));

// 23 is a text of length 1 to 64 here, in classes 33 and 37 and in ss_request. Widening it in one
// place would let in a value that the others refuse.
constexpr auto class_39 = rule(39, may(23, text<1, 64>), may(14, id));
// The first index covers two attributes together. One text in 23 may stand under two different ids
// in 14, but only once under the same id. The second index finds a text in 23 whatever its id.
constexpr auto class_39_indexes = indexes(unique(14, 23), by(23));

// 10 has a bound of 65 here, as in classes 17 and 18. In attachment_header the same number is a
// text of up to 128.
constexpr auto class_40 = rule(40,
    may(14, id),
    may(10, folded<1, 65>),
    may(94, number<2>),
    may(113, number<2>),
    may(65, bytes<0>),
    may(114, id, many),
    may(115, id, many),
    may(attr::name, folded<1, 64>));
// As in class 39, uniqueness belongs to the pair: a value of 10 can come back under another id in
// 14.
constexpr auto class_40_indexes = indexes(unique(14, 10), by(94), by(113));

// ---- Storage servers ----

constexpr auto ss_request = rule(cls::ss_request,
    may(attr::request_code, number<2>),
    may(attr::request_id, id),
    may(23, text<1, 64>),
    may(attr::request_parameter, number<2>));

// 5 is a number<4> here and a number<2> in class 28, so a value cannot be carried over by
// attribute number alone.
constexpr auto ss_end = rule(cls::ss_end, may(5, number<4>), may(18, number<4>));

constexpr auto class_43 = rule(43,
    may(14, id),
    may(attr::name, folded<1, 64>),
    may(117, number<2>),
    may(118, number<2>),
    may(119, number<2>),
    may(120, number<2>),
    may(112, number<2>));

// ---- The command protocol ----

constexpr auto command = rule(cls::command,
    must(attr::command_group, number<2>),
    must(attr::command_code, number<2>),
    may(80, number<2>),
    may(67, number<2>));

// Ends with a status alone, where end_of_result asks for a text too.
constexpr auto end_of_command = rule(cls::end_of_command, must(attr::status, number<4>));

// Carries command_code in the same form as the command class does, so the code of a command can be
// put into its result unchanged.
constexpr auto result_header = rule(cls::result_header,
    must(attr::command_code, number<2>),
    must(attr::result_word, number<4>));

// status_text must be present even when there is nothing to say. Its length starts at 0, so an
// empty text meets the rule and a missing one does not.
constexpr auto end_of_result = rule(cls::end_of_result,
    must(attr::status, number<4>),
    must(attr::status_text, folded<0, 80>));

constexpr auto id_parameter = rule(cls::id_parameter, must(attr::object_id, id));

// 77 and 78 may be left out or be present with length 0, and these are two different cases for a
// reader. Their upper bounds are 256 and 512.
constexpr auto fetch_parameter = rule(cls::fetch_parameter,
    must(attr::retrieve_value, number<2>),
    must(attr::object_id, id),
    may(77, bytes<0, 256>),
    may(78, bytes<0, 512>),
    must(attr::list_flags, number<2>));

// The bounds of 512 and 256 are those of 78 and 77 in fetch_parameter, under other numbers: 73 for
// the longer and 75 for the shorter.
constexpr auto class_55 = rule(55,
    must(74, number<0, 2>),
    must(73, bytes<0, 512>),
    may(75, bytes<0, 256>));

// Only 85 is required. A search without maximum_hits, time_limit or name still meets the rule.
constexpr auto search_header = rule(cls::search_header,
    may(attr::maximum_hits, number<2>),
    may(attr::time_limit, number<2>),
    may(attr::name, folded<1, 64>),
    may(84, id),
    must(85, number<2>));

constexpr auto structure = rule(cls::structure,
    must(attr::start_flag, number<2>),
    may(attr::structure_tag, number<2>));

// A class without attributes. Its rule still holds the row of the class itself, which
// filed_by_code reads for the class number.
constexpr auto alive = rule(cls::alive);

// ---- Classes of the server programs ----

constexpr auto class_65 = rule(65,
    must(66, id, repeats),
    must(64, exact_datetime, repeats),
    may(65, with_id<access>, many));
constexpr auto class_65_indexes = indexes(by(66));

// 66 and 67 hold ids in classes 65 to 90 wherever they occur. Outside that range they do not: in
// class 112 both are numbers, and in class 33 both are texts of up to 512.
constexpr auto class_66 = rule(66,
    must(66, id, repeats),
    must(67, id, repeats),
    must(68, exact_datetime, repeats),
    must(69, number<2>, repeats),
    must(70, date, repeats),
    must(73, time_of_day, repeats),
    must(74, time_of_day, repeats),
    must(71, number<2>, repeats));
// None of these is unique, so many objects may share one id or one date.
constexpr auto class_66_indexes = indexes(by(66), by(67), by(70));

constexpr auto class_67 = rule(67,
    must(72, id, repeats),
    must(73, time_of_day, repeats),
    must(74, time_of_day, repeats),
    must(75, text<8>, repeats),
    may(76, text<1, 180>, repeats));
constexpr auto class_67_indexes = indexes(by(72));

// 79 is optional here, and class 72 consists of it alone as a must row with the same bounds of 1
// to 1024.
constexpr auto class_68 = rule(68,
    must(66, id, repeats),
    must(77, number<1>, repeats),
    must(78, number<2>, repeats),
    may(79, text<1, 1024>, repeats));
constexpr auto class_68_indexes = indexes(by(66), by(78), by(77));

constexpr auto class_69 = rule(69, must(81, id), must(66, id));

constexpr auto class_70 = rule(70, must(83, number<2>));

// Has two pairs of the same form, 77 with 78 and 85 with 86, a number<1> and a number<2> in each.
// The first pair is required and the second is not.
constexpr auto class_71 = rule(71,
    must(66, id),
    must(77, number<1>, repeats),
    must(78, number<2>, repeats),
    may(85, number<1>, repeats),
    may(86, number<2>, repeats));

constexpr auto class_72 = rule(72, must(79, text<1, 1024>));

constexpr auto class_73 = rule(73, must(69, number<2>), must(66, id, many));

constexpr auto class_74 = rule(74, must(70, date, many));

constexpr auto class_75 = rule(75, must(73, time_of_day), must(74, time_of_day));

constexpr auto class_76 = rule(76, must(66, id), must(70, date), must(90, number<4>), may(67, id));

// 73 and 74 carry `repeats` here but not in classes 75 and 88, although all three require them.
// Take care when moving code from one to another.
constexpr auto class_77 = rule(77,
    must(66, id, many),
    must(68, exact_datetime),
    must(84, number<2>),
    must(87, number<2>),
    must(88, date, repeats),
    must(89, date, repeats),
    must(73, time_of_day, repeats),
    must(74, time_of_day, repeats),
    must(91, number<2>));

constexpr auto class_78 = rule(78, must(68, exact_datetime));

// Apart from 91, holds the attributes of classes 66 and 67 taken together, 66 to 76, in the same
// forms. All of these are may rows without `repeats`, so a part of them can be sent. 91 is the one
// that must be there. A new form for one of them in class 66 or 67 has to be made here too.
constexpr auto class_79 = rule(79,
    must(91, number<2>),
    may(66, id),
    may(67, id),
    may(72, id),
    may(68, exact_datetime),
    may(69, number<2>),
    may(70, date),
    may(73, time_of_day),
    may(74, time_of_day),
    may(75, text<8>),
    may(71, number<2>),
    may(76, text<1, 180>));

// Class 86 is the same but for its third attribute, 92 in place of 91.
constexpr auto class_80 = rule(80, must(67, id), must(66, id), must(91, number<2>));

// 76 is a must row of length 1 to 180, though class 67 lets it be absent. An object of class 67
// without 76 therefore cannot fill this class as it stands.
constexpr auto class_81 = rule(81,
    must(67, id),
    must(70, date),
    must(73, time_of_day),
    must(74, time_of_day),
    must(75, text<8>),
    must(76, text<1, 180>));

constexpr auto class_82 = rule(82, must(67, id));

constexpr auto class_83 = rule(83, must(66, id), must(82, folded<1, 64>), must(71, number<2>));

// Same attribute as in class 82, but with `many`: a list of ids here, one id there.
constexpr auto class_84 = rule(84, must(67, id, many));

// 88 and 89 have the same form in classes 77, 85 and 88: must rows of dates with `repeats`.
constexpr auto class_85 = rule(85, must(66, id), must(88, date, repeats), must(89, date, repeats));

constexpr auto class_86 = rule(86, must(67, id), must(66, id), must(92, number<2>));

constexpr auto class_87 = rule(87, must(66, id), must(96, number<2>));

constexpr auto class_88 = rule(88,
    must(88, date, repeats),
    must(89, date, repeats),
    must(73, time_of_day),
    must(74, time_of_day),
    must(93, time_of_day),
    must(94, number<2>),
    must(95, number<2>));

constexpr auto class_89 = rule(89, must(97, datetime), must(66, id));

constexpr auto class_90 = rule(90, must(98, number<2>));

// ---- The directory ----

constexpr auto user = rule(cls::user,
    directory_header,
    must(attr::account, number<2>),
    may(attr::system_tag, text<1, 16>),
    may(attr::surname, folded<1, 40>),
    may(attr::given_name, folded<1, 40>),
    may(attr::initials, folded<1, 5>),
    may(attr::organisation, folded<1, 64>),
    may(attr::telephone, text<1, 32>),
    may(attr::user_name, folded<1, 20>),
    may(attr::password, text<1, 15>),
    may(attr::second_password, text<1, 15>),
    may(88, text<1, 64>),
    may(attr::mask_1, number<4>),
    may(attr::mask_2, number<4>),
    may(attr::user_type, number<4>),
    may(attr::mail_server, id),
    may(75, id),
    may(76, id),
    may(105, id),
    may(attr::local_user, number<2>),
    may(70, bytes<1, 1024>),
    may(attr::group_flags, number<4>),
    may(81, number<2>),
    may(47, text<1, 32>),
    may(49, text<1, 64>),
    may(50, text<1, 64>),
    may(attr::dotted_name_end, folded<1, 256>),
    may(attr::dotted_name_start, folded<1, 256>),
    may(44, text<1, 8>),
    may(45, text<1, 8>),
    may(attr::or_generation, folded<1, 3>),
    or_units,
    may(attr::or_prmd, folded<1, 16>),
    may(attr::or_admd, folded<1, 16>),
    may(attr::or_country, folded<1, 3>),
    or_domain_defined,
    may(attr::remark, text<1, 128>),
    may(157, number<2>),
    may(82, number<2>),
    may(178, folded<1, 64>),
    may(179, folded<1, 64>),
    may(180, folded<1, 64>),
    may(181, folded<1, 64>),
    may(182, folded<1, 64>),
    may(183, folded<1, 64>),
    may(184, folded<1, 64>),
    may(185, folded<1, 64>),
    may(101, folded<1, 32>),
    may(102, text<1, 32>),
    may(103, text<1, 128>),
    may(51, folded<1, 128>));
// Three attributes are unique, each by itself: the name, the user_name and 51. The last two are
// may rows, so a user can lack them. The eight attributes 178 to 185 have the same form and an
// index each, so a ninth would need both a row and an entry here.
constexpr auto user_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(attr::account),
    by(attr::system_tag), unique(attr::user_name), by(attr::surname), by(attr::given_name),
    by(attr::initials), by(attr::organisation), by(attr::dotted_name_start),
    by(attr::dotted_name_end), by(178), by(179), by(180), by(181), by(182), by(183), by(184),
    by(185), by(101), by(102), by(attr::local_user), by(105), by(75), by(76), unique(51),
    by(attr::mask_1), by(attr::mask_2));

constexpr auto container = rule(cls::container,
    directory_header,
    may(attr::description, text<1, 180>),
    must(attr::container_type, integer<1, 2>),
    may(attr::member, id, many),
    may(107, id));
// The index on member leads from an id to the containers that list it, without reading each
// container.
constexpr auto container_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(attr::container_type), by(107),
    by(attr::member));

// Holds one required id in `referenced` and an optional list in `member`, which has no index here,
// unlike in container.
constexpr auto reference = rule(cls::reference,
    directory_header,
    may(attr::description, text<1, 180>),
    must(attr::referenced, id),
    may(attr::member, id, many));
constexpr auto reference_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(attr::referenced));

// Has the same rows as the reference class. It is entered in defined_classes without indexes, so
// def_index_rule_of_code answers null for class 98 and attribute 0.
constexpr auto class_98 = rule(98,
    directory_header,
    may(attr::description, text<1, 180>),
    must(attr::referenced, id),
    may(attr::member, id, many));

// The two service words are must rows, so a server with no service still carries both, as 0. They
// are number<4> because the installer tests and sets them as 32-bit masks, with bits as high as
// 0x800000. The version numbers and the updated date are may rows; the installer writes them after
// a software update.
constexpr auto server = rule(cls::server,
    directory_header,
    may(attr::server_name, text<1, 64>),
    may(141, text<1, 40>),
    may(142, text<1, 32>),
    may(154, text<1, 20>),
    may(150, text<1, 32>),
    may(151, text<1, 32>),
    may(152, number<2>),
    may(153, number<4>),
    may(attr::description, text<1, 180>),
    must(attr::service_word_1, number<4>),
    must(attr::service_word_2, number<4>),
    must(attr::computer_number, number<1>),
    may(attr::version_major, number<2>),
    may(attr::version_minor, number<2>),
    may(attr::installed, date),
    may(attr::updated, date),
    may(225, number<2>));
// The name is unique among servers. The installer relies on this when it looks for its own server
// by name and takes the first hit.
constexpr auto server_indexes = indexes(unique(attr::name), by(attr::owner), by(attr::object_date));

// The largest rule here, with both addresses of the cluster. 141 to 149 and 191 to 193 form four
// triples of texts with upper bounds 40, 32 and 16: 141 to 143, 144 to 146, 147 to 149 and 191 to
// 193. 141 and 142 have the same bounds in the server class. The country, organisation and cluster
// numbers are may rows, and the installer asks the user for them only when it finds all three to
// be 0.
constexpr auto cluster = rule(cls::cluster,
    directory_header,
    may(attr::description, text<1, 180>),
    may(attr::location, text<1, 180>),
    may(attr::welcome_text, text<1, 128>),
    may(attr::country_number, number<2>),
    may(attr::organisation_number, number<2>),
    may(attr::cluster_number, number<2>),
    may(attr::system_tag, text<1, 16>),
    may(attr::node_name, text<1, 8>),
    may(attr::root_name, text<1, 8>),
    must(attr::cluster_type, integer<1, 2>),
    may(attr::or_country, folded<1, 3>),
    may(attr::or_admd, folded<1, 16>),
    may(attr::or_prmd, folded<1, 16>),
    may(attr::or_organisation, folded<1, 64>),
    or_units,
    or_domain_defined,
    second_address,
    may(attr::memo_gateway_name, folded<1, 256>),
    may(attr::directory_level, integer<1, 2>),
    may(223, number<4>),
    may(126, number<2>),
    may(127, number<2>),
    may(141, text<1, 40>),
    may(142, text<1, 32>),
    may(143, text<1, 16>),
    may(144, text<1, 40>),
    may(145, text<1, 32>),
    may(146, text<1, 16>),
    may(147, text<1, 40>),
    may(148, text<1, 32>),
    may(149, text<1, 16>),
    may(191, text<1, 40>),
    may(192, text<1, 32>),
    may(193, text<1, 16>),
    may(128, text<1, 32>),
    may(129, text<1, 15>),
    may(attr::server_count, number<2>),
    may(attr::x400_gateways, number<1>),
    may(attr::fax_gateways, number<1>),
    may(133, number<1>),
    may(134, number<1>),
    may(attr::memo_gateways, number<1>),
    may(136, number<1>),
    may(attr::mail_servers, number<1>),
    may(190, number<1>),
    may(138, text<1, 8>),
    may(49, text<1, 64>),
    may(50, text<1, 64>),
    may(attr::telephone, text<1, 32>),
    may(103, text<1, 128>),
    may(227, number<2>));
// The name is not unique here, unlike in the other indexed classes that start with
// directory_header.
constexpr auto cluster_indexes = indexes(
    by(attr::name), by(attr::owner), by(attr::object_date), by(126));

constexpr auto typed_reference = rule(cls::typed_reference,
    directory_header,
    may(attr::description, text<1, 180>),
    must(attr::reference_type, integer<2>),
    must(attr::referenced, id),
    must(attr::reference_text, text<1, 8>));
// With the index on `referenced`, here and in the reference class, the objects that point to an id
// can be found before that id is changed or removed.
constexpr auto typed_reference_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(attr::reference_type),
    by(attr::referenced));

// user_name and password have the bounds of the user class, 20 and 15, and need to stay equal to
// them so that each value valid there can be sent here.
constexpr auto class_102 = rule(102,
    may(attr::user_name, folded<1, 20>),
    may(attr::password, text<1, 15>),
    may(118, number<2>),
    may(4, number<2>));

// Nothing but the common header. A class that starts with that header does not get its indexes
// along with it, so name, owner and object_date are listed again for each such class.
constexpr auto class_103 = rule(103, directory_header);
constexpr auto class_103_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date));

// Carries both addresses without directory_header, so it has no name or owner from there. 189 is
// its only must row; an entry with no address at all would still pass the rules.
constexpr auto class_104 = rule(104,
    second_address,
    may(attr::or_country, folded<1, 3>),
    may(attr::or_admd, folded<1, 16>),
    may(attr::or_prmd, folded<1, 16>),
    may(attr::or_organisation, folded<1, 64>),
    or_units,
    or_domain_defined,
    or_person,
    must(189, number<4>));
// The same three parts, surname, organisation and first unit, are indexed for each of the two
// addresses. A search that should find a person by either address has to ask both.
constexpr auto class_104_indexes = indexes(
    by(attr::surname), by(attr::organisation), by(attr::unit_1), by(attr::or_surname),
    by(attr::or_organisation), by(attr::or_unit_1));

constexpr auto class_105 = rule(105, must(187, folded<884>), may(223, number<4>));

constexpr auto class_106 = rule(106, must(195, id), must(196, number<2>));

// 205 must be present but its bytes may be empty, while 204 and 222 may also be absent. Entries of
// the lists 202 and 203 need at least 2 bytes, so an empty value that fits 205 is refused there.
// The upper bound is 66 for all five.
constexpr auto linked_object = rule(cls::linked_object,
    directory_header,
    must(211, folded<1, 64>),
    may(attr::description, text<1, 180>),
    may(6, datetime),
    may(198, number<2>),
    may(199, number<2>),
    may(200, number<2>),
    must(205, with_id<bytes<0, 66>>),
    must(201, number<2>),
    may(222, with_id<bytes<0, 66>>),
    may(204, with_id<bytes<0, 66>>),
    may(226, folded<1, 128>),
    may(202, with_id<bytes<2, 66>>, many),
    may(203, with_id<bytes<2, 66>>, many));
constexpr auto linked_object_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(attr::related), by(222), by(205),
    by(211), by(201), by(226));

// 210 is a list here and a single required value in addressee, with the same bounds of 2 to 182.
// 215 and profile_user may be empty, but entries of 207 and 209 start at 2 bytes, as in
// linked_object.
constexpr auto profile = rule(cls::profile,
    directory_header,
    must(attr::secret, folded<1, 64>),
    must(206, number<2>),
    may(attr::description, text<1, 180>),
    must(208, number<2>),
    may(attr::address_kind, number<2>),
    may(attr::or_address, bytes<0>),
    may(216, number<4>),
    may(213, number<4>),
    may(214, number<4>),
    must(215, with_id<bytes<0, 66>>),
    may(attr::profile_user, with_id<bytes<0, 66>>),
    may(207, with_id<bytes<2, 66>>, many),
    may(210, marked<bytes<2, 182>>, many),
    may(209, with_id<bytes<2, 66>>, many));
// Only the name is unique. 207 and 209 are lists, and their indexes lead from one entry to the
// profiles that hold it.
constexpr auto profile_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(attr::related), by(attr::secret),
    by(208), by(207), by(209));

// address_kind is required here and optional in profile. or_address and host_address are may rows,
// so address_kind can be present with neither of them.
constexpr auto addressee = rule(cls::addressee,
    directory_header,
    must(217, folded<1, 64>),
    may(attr::description, text<1, 180>),
    must(210, marked<bytes<2, 182>>),
    must(attr::address_kind, number<2>),
    may(attr::or_address, bytes<0>),
    may(attr::host_address, bytes<0>),
    may(48, text<1, 256>),
    may(51, folded<1, 128>),
    may(218, with_id<bytes<0, 245>>, many));
constexpr auto addressee_indexes = indexes(
    unique(attr::name), by(attr::owner), by(attr::object_date), by(217));

// ---- More classes of the server programs ----

constexpr auto class_111 = rule(111, must(64, number<2>), must(65, number<2>));

// 66 and 67 are plain numbers here, while 68 is an exact_datetime as in classes 66, 77, 78 and 79.
constexpr auto class_112 = rule(112,
    must(66, number<2>),
    must(67, number<2>),
    must(68, exact_datetime),
    must(69, folded<1, 20>));

constexpr auto class_113 = rule(113, shared_by_113_and_114);

// Has the same rows as class 113, so the class number alone tells the two apart.
constexpr auto class_114 = rule(114, shared_by_113_and_114);

// 79 and 88 may be empty but not missing. 80 needs at least one character.
constexpr auto class_115 = rule(115,
    must(79, text<0, 8>),
    must(80, text<1, 128>),
    must(81, number<2>),
    must(82, number<2>),
    must(83, number<2>),
    must(84, number<2>),
    must(88, text<0, 40>));

constexpr auto class_116 = rule(116, must(85, text<0, 8>));

constexpr auto class_117 = rule(117, must(87, number<2>));

constexpr auto class_118 = rule(118,
    must(89, number<4>),
    must(90, number<4>),
    must(91, number<4>),
    must(92, number<4>),
    must(93, number<4>),
    must(94, number<4>));

constexpr auto class_119 = rule(119,
    must(95, datetime),
    must(96, number<2>),
    must(97, number<2>),
    must(98, folded<1, 65>),
    must(99, folded<1, 65>),
    must(100, number<2>));

constexpr auto class_120 = rule(120,
    must(101, text<1, 80>),
    must(102, number<4>),
    must(103, number<4>));

// 98, 99 and 100 are the same as in class 119. The rows are written out twice, so change both.
constexpr auto class_121 = rule(121,
    must(98, folded<1, 65>),
    must(99, folded<1, 65>),
    must(100, number<2>),
    must(104, number<4>),
    must(105, number<4>));

// 106 may be absent or be present and empty, and the rules accept both.
constexpr auto class_122 = rule(122, must(107, number<2>), may(106, text<0, 144>));

// The order here does not matter, as each class is filed under its own number. A class left out of
// this list is unknown to the library even if its rule stands above: def_rule_of_objcode logs an
// inconsistency for its number and answers null. An entry with one pointer has no indexes.
constexpr def_object_entry defined_classes[] = {
    {attachment_header.data()},
    {class_2.data()},
    {class_17.data(), class_17_indexes.data()},
    {class_18.data(), class_18_indexes.data()},
    {class_19.data()},
    {class_26.data()},
    {class_28.data()},
    {class_29.data()},
    {class_30.data()},
    {class_31.data()},
    {class_32.data()},
    {class_33.data(), class_33_indexes.data()},
    {or_address.data()},
    {host_address.data()},
    {class_36.data()},
    {class_37.data(), class_37_indexes.data()},
    {class_38.data()},
    {class_39.data(), class_39_indexes.data()},
    {class_40.data(), class_40_indexes.data()},
    {ss_request.data()},
    {ss_end.data()},
    {class_43.data()},
    {command.data()},
    {end_of_command.data()},
    {result_header.data()},
    {end_of_result.data()},
    {id_parameter.data()},
    {fetch_parameter.data()},
    {class_55.data()},
    {search_header.data()},
    {structure.data()},
    {alive.data()},
    {class_65.data(), class_65_indexes.data()},
    {class_66.data(), class_66_indexes.data()},
    {class_67.data(), class_67_indexes.data()},
    {class_68.data(), class_68_indexes.data()},
    {class_69.data()},
    {class_70.data()},
    {class_71.data()},
    {class_72.data()},
    {class_73.data()},
    {class_74.data()},
    {class_75.data()},
    {class_76.data()},
    {class_77.data()},
    {class_78.data()},
    {class_79.data()},
    {class_80.data()},
    {class_81.data()},
    {class_82.data()},
    {class_83.data()},
    {class_84.data()},
    {class_85.data()},
    {class_86.data()},
    {class_87.data()},
    {class_88.data()},
    {class_89.data()},
    {class_90.data()},
    {user.data(), user_indexes.data()},
    {container.data(), container_indexes.data()},
    {reference.data(), reference_indexes.data()},
    {class_98.data()},
    {server.data(), server_indexes.data()},
    {cluster.data(), cluster_indexes.data()},
    {typed_reference.data(), typed_reference_indexes.data()},
    {class_102.data()},
    {class_103.data(), class_103_indexes.data()},
    {class_104.data(), class_104_indexes.data()},
    {class_105.data()},
    {class_106.data()},
    {linked_object.data(), linked_object_indexes.data()},
    {profile.data(), profile_indexes.data()},
    {addressee.data(), addressee_indexes.data()},
    {class_111.data()},
    {class_112.data()},
    {class_113.data()},
    {class_114.data()},
    {class_115.data()},
    {class_116.data()},
    {class_117.data()},
    {class_118.data()},
    {class_119.data()},
    {class_120.data()},
    {class_121.data()},
    {class_122.data()},
};

// clang-format on

constexpr class_table filed_by_code() {
    // Starts out empty, so a number without a class keeps an entry with a null rule, which callers
    // have to test for.
    class_table table{};
    // The number comes from the first row of each rule, so class_17 lands at 17 though it is the
    // third entry. If two rules had the same number, the later one would replace the earlier
    // without a word.
    for (const def_object_entry& entry : defined_classes)
        table[entry.rule->name->code] = entry;
    return table;
}

}  // namespace

// Computed at compile time, so it is ready before any constructor of a global object runs. A class
// number beyond the end of the table would stop the build here.
constinit const class_table catalogue = filed_by_code();
// Stands outside the classes because def_rule_of_code gives it for every class code from 0 up.
// Listing the attribute in a class would have no effect on that answer, as this row is tried
// first. The [0] takes the single row out of what may() returns.
constinit const def_rule_row control_row = may(attr::control, number<2>, repeats)[0];

}  // namespace qv::obj
