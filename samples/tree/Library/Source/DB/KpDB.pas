unit KpDB;

{ A tiny record set: named fields in memory. }

interface

const
  MaxFields = 8;

type
  TKpRecordSet = record
    Count: Integer;
    Names: array[1..MaxFields] of string[31];
    Values: array[1..MaxFields] of string;
  end;

procedure ClearRecord(var R: TKpRecordSet);
function AddField(var R: TKpRecordSet; const Name, Value: string): Boolean;
function FieldValue(const R: TKpRecordSet; const Name: string): string;

implementation

procedure ClearRecord(var R: TKpRecordSet);
begin
  R.Count := 0;
end;

function AddField(var R: TKpRecordSet; const Name, Value: string): Boolean;
begin
  AddField := R.Count < MaxFields;
  if R.Count < MaxFields then
  begin
    Inc(R.Count);
    R.Names[R.Count] := Name;
    R.Values[R.Count] := Value;
  end;
end;

function FieldValue(const R: TKpRecordSet; const Name: string): string;
var
  I: Integer;
begin
  FieldValue := '';
  for I := 1 to R.Count do
    if R.Names[I] = Name then
      FieldValue := R.Values[I];
end;

end.
